/*
 * Shows the three numerals in turn through separate real-time waits, started whenever the
 * component is enabled.
 */
#include "gameplay/count_down.h"

namespace gameplay {

void CountDown::onEnable() {
    // The waits run side by side, so each delay counts from enabling and the numerals change one
    // second apart.
    startRoutine(InvokeRealtime(&CountDown::shownum3, 0.1f));
    startRoutine(InvokeRealtime(&CountDown::shownum2, 1.1f));
    startRoutine(InvokeRealtime(&CountDown::shownum1, 2.1f));
}

void CountDown::show(bool three, bool two, bool one) {
    num3->setActive(three);
    num2->setActive(two);
    num1->setActive(one);
}

platform::Routine CountDown::InvokeRealtime(void (CountDown::*action)(), float seconds) {
    co_await platform::waitForSecondsRealtime(seconds);
    if (action) (this->*action)();
}

}  // namespace gameplay
