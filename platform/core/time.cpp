#include "platform/core/time.h"

#include <cmath>

namespace platform {

std::int64_t delayToNs(double seconds) {
    constexpr std::int64_t kSlackNs = 1000;
    const auto ns = static_cast<std::int64_t>(std::llround(seconds * 1e9));
    return ns > kSlackNs ? ns - kSlackNs : (ns > 0 ? 0 : ns);
}

int FixedStepper::advance(double scaledSeconds, double stepSeconds, int maxSteps) {
    const auto stepNs = static_cast<std::int64_t>(std::llround(stepSeconds * 1e9));
    if (stepNs <= 0) return 0;
    accumulatedNs_ += static_cast<std::int64_t>(std::llround(scaledSeconds * 1e9));
    int steps = static_cast<int>(accumulatedNs_ / stepNs);
    if (steps > maxSteps) {
        steps = maxSteps;
        accumulatedNs_ = 0;
    } else {
        accumulatedNs_ -= steps * stepNs;
    }
    return steps;
}

}  // namespace platform
