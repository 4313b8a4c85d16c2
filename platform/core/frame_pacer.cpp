#include "platform/core/frame_pacer.h"

#include <algorithm>

namespace platform {

void FramePacer::beginPass(std::int64_t nowNs, bool running) {
    const std::int64_t elapsed = started_ ? std::clamp(nowNs - lastPassNs_, std::int64_t{0}, kMaxStallNs) : 0;
    started_ = true;
    lastPassNs_ = nowNs;
    if (!running) return;
    if (mode_ == Mode::Locked) {
        owed_ = kSecondNs;
        return;
    }
    owed_ = std::min(owed_ + elapsed * kStepsPerSecond, kMaxOwedSteps * kSecondNs);
}

bool FramePacer::due() const { return owed_ >= kSecondNs; }

void FramePacer::take() {
    if (due()) owed_ -= kSecondNs;
}

double FramePacer::blend() const {
    if (mode_ == Mode::Locked || due()) return 1;
    return static_cast<double>(owed_) / static_cast<double>(kSecondNs);
}

std::int64_t FramePacer::waitAfterPresent(std::int64_t nowNs) {
    if (nowNs - lastPassNs_ >= kPacedPassNs) {
        quickPasses_ = 0;
        heldPasses_ = std::min(heldPasses_ + 1, kHeldPassesToTrust);
    } else {
        heldPasses_ = 0;
        quickPasses_ = std::min(quickPasses_ + 1, kQuickPassesToWait);
    }
    paced_ = paced_ ? quickPasses_ < kQuickPassesToWait : heldPasses_ == kHeldPassesToTrust;
    if (paced_) {
        scheduled_ = false;  // the display's clock sets the schedule
        return 0;
    }
    return waitForSchedule(nowNs);
}

std::int64_t FramePacer::waitWithoutPresent(std::int64_t nowNs) { return waitForSchedule(nowNs); }

std::int64_t FramePacer::waitForSchedule(std::int64_t nowNs) {
    if (!scheduled_) {  // the schedule starts at this present
        scheduled_ = true;
        deadlineNs_ = nowNs + kPeriodNs;
        return kPeriodNs;
    }
    deadlineNs_ += kPeriodNs;
    if (deadlineNs_ <= nowNs) {
        // Behind (a slow pass, a stall): the schedule starts again from now
        // rather than running passes back to back to catch up.
        deadlineNs_ = nowNs;
        return 0;
    }
    return deadlineNs_ - nowNs;
}

}  // namespace platform
