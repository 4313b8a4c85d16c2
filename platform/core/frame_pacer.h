// How a window's passes turn real time into fixed steps of 1/60 s, and how
// long a pass waits after its present. Times are nanoseconds on one monotonic
// clock that the caller reads; nothing here reads a clock or sleeps, so the
// decisions can be tested on made-up times.
//
// Two ways to step:
// - Locked: one step per presented frame. Right where the display refreshes
//   at 60 Hz and presents wait for it: every frame shows the next step, and
//   the display's clock is the game's.
// - Blended: steps owed by real time (integer arithmetic, so no drift), and a
//   fraction of a step that says where between the last two steps the drawn
//   positions lie. Right at any other rate: every frame still shows a new
//   picture, although steps and presents do not line up.
// In both, a slow machine slows the game rather than skipping: at most
// kMaxOwedSteps are owed at once, and a stall adds at most kMaxStallNs.
//
// Waiting: where presents wait for the display (seen as a present that took
// a while, within the last few) the pass does not wait at all; otherwise (no
// vsync, a minimised window) it waits for the next 1/60 s on a fixed schedule,
// so the loop neither spins nor drifts.
#pragma once

#include <cstdint>

namespace platform {

class FramePacer {
public:
    enum class Mode { Locked, Blended };

    static constexpr std::int64_t kStepsPerSecond = 60;
    static constexpr std::int64_t kSecondNs = 1'000'000'000;
    // One 1/60 s on the clock, rounded down (the owed steps count exactly).
    static constexpr std::int64_t kPeriodNs = kSecondNs / kStepsPerSecond;
    static constexpr int kMaxOwedSteps = 4;
    static constexpr std::int64_t kMaxStallNs = kSecondNs / 10;
    // A present that takes this long waited for the display.
    static constexpr std::int64_t kWaitedPresentNs = kPeriodNs / 8;
    // How many presents in a row must return at once before the pass waits
    // by itself: one quick present amid waiting ones is a late frame, not a
    // display that stopped pacing.
    static constexpr int kQuickPresentsToWait = 8;

    explicit FramePacer(Mode mode) : mode_(mode) {}
    Mode mode() const { return mode_; }

    // The start of a pass. Time passes for the game unless `running` is
    // false (paused, held): then no time is owed for the pass, and what was
    // owed before stays as it was.
    void beginPass(std::int64_t nowNs, bool running);
    // Whether a step is owed, and taking one.
    bool due() const;
    void take();
    // Where the drawn positions lie between the state before the last step
    // (0) and after it (1): always 1 when locked, or when steps are owed
    // and were not taken.
    double blend() const;

    // After the pass's present, which ran from presentStartNs to nowNs:
    // how long to wait before the next pass.
    std::int64_t waitAfterPresent(std::int64_t presentStartNs, std::int64_t nowNs);
    // After a pass that presented nothing (a minimised window).
    std::int64_t waitWithoutPresent(std::int64_t nowNs);
    // Whether presents currently wait for the display.
    bool displayPaces() const { return quickPresents_ < kQuickPresentsToWait; }

private:
    std::int64_t waitForSchedule(std::int64_t nowNs);

    Mode mode_;
    bool started_ = false;
    std::int64_t lastPassNs_ = 0;
    // Owed time in 1/60-of-a-nanosecond units: one step is exactly kSecondNs.
    std::int64_t owed_ = 0;
    int quickPresents_ = kQuickPresentsToWait;  // none seen yet: the pass waits
    bool scheduled_ = false;
    std::int64_t deadlineNs_ = 0;
};

}  // namespace platform
