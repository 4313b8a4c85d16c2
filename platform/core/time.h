// Frame time as the game sees it. All durations are seconds.
//
// Scaled time (deltaTime, time) stops when timeScale is 0: game logic,
// physics and delayed calls pause. Unscaled time (unscaledDeltaTime,
// realtimeSinceStartup) always runs; timed routines that wait on real time use
// it. The engine owns the physics accumulator in integer nanoseconds so that
// the number of fixed steps per frame is exact and repeatable.
#pragma once

#include <cstdint>

namespace platform {

struct Time {
    float deltaTime = 0;           // scaled duration of this frame
    float unscaledDeltaTime = 0;   // real duration of this frame
    float smoothDeltaTime = 0;     // scaled, smoothed over recent frames
    float timeScale = 1;           // 0 pauses game time
    float fixedDeltaTime = 0.02f;  // physics step length (scaled seconds)
    double time = 0;               // scaled seconds since start
    double realtimeSinceStartup = 0;
    int targetFrameRate = 60;
    std::uint64_t frameCount = 0;
};

// Seconds as whole nanoseconds, rounded to nearest; beyond about 290 years
// either way it saturates, and NaN is 0, so no clock can overflow from it.
std::int64_t secondsToNs(double seconds);

// The longest scaled time one frame may add (a time scale set from data can
// be anything; the clocks and the physics steps must stay within bounds).
inline constexpr double kMaxScaledFrameSeconds = 3600;

// A delay in nanoseconds, made due a microsecond early: delays are often
// floats (0.1f is 0.100000001 s), and taken exactly such a delay would fall
// due one frame after the frame a designer counts on (the fifth 0.02 s frame).
std::int64_t delayToNs(double seconds);

// Splits scaled frame time into fixed physics steps.
class FixedStepper {
public:
    // Adds a frame's scaled time; returns how many steps of stepSeconds are due.
    // At most maxSteps run per frame; the rest of a long frame is dropped so a
    // stall cannot snowball.
    int advance(double scaledSeconds, double stepSeconds, int maxSteps = 8);
    void reset() { accumulatedNs_ = 0; }

private:
    std::int64_t accumulatedNs_ = 0;
};

}  // namespace platform
