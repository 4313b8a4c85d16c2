/*
 * Turns seconds into whole nanoseconds and counts fixed physics steps from them, carrying the
 * unused part of a step over to the next frame.
 */
#include "platform/core/time.h"

#include <cmath>

namespace platform {

std::int64_t secondsToNs(double seconds) {
    constexpr double kLimit = 9.0e18;  // inside int64's range, with room to add a frame
    const double ns = seconds * 1e9;
    if (std::isnan(ns)) return 0;
    if (ns >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (ns <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::llround(ns));
}

std::int64_t delayToNs(double seconds) {
    constexpr std::int64_t kSlackNs = 1000;
    const std::int64_t ns = secondsToNs(seconds);
    // 0.1f gives 100000001 ns; less 1000 that is 99999001, which five frames of 20000000 ns reach.
    // A delay of 1 to 1000 ns becomes 0.
    return ns > kSlackNs ? ns - kSlackNs : (ns > 0 ? 0 : ns);
}

int FixedStepper::advance(double scaledSeconds, double stepSeconds, int maxSteps) {
    const std::int64_t stepNs = secondsToNs(stepSeconds);
    if (stepNs <= 0) return 0;
    accumulatedNs_ += secondsToNs(scaledSeconds);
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
