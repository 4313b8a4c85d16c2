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
// Waiting: where the display paces the passes (seen as a pass that took most
// of a period, within the last few) the pass does not wait at all; otherwise
// (no vsync, a minimised window) it waits for the next 1/60 s on a fixed
// schedule, so the loop neither spins nor drifts. A pass is timed whole, not
// only its present: a driver may return from the present at once and hold
// the next frame's first drawing call until the display is ready.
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
    // A pass that takes this long was held by the display (or is too slow
    // for waiting to matter).
    static constexpr std::int64_t kPacedPassNs = kPeriodNs * 3 / 4;
    // How many held passes in a row before the display is trusted to pace
    // (one is a slow frame), and how many quick ones before the pass waits
    // by itself again (one amid held ones is a late frame catching up).
    static constexpr int kHeldPassesToTrust = 2;
    static constexpr int kQuickPassesToWait = 8;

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

    // After the pass's present, at nowNs: how long to wait before the next
    // pass. The pass is timed from its beginPass().
    std::int64_t waitAfterPresent(std::int64_t nowNs);
    // After a pass that presented nothing (a minimised window).
    std::int64_t waitWithoutPresent(std::int64_t nowNs);
    // Whether the display currently paces the passes.
    bool displayPaces() const { return paced_; }

private:
    std::int64_t waitForSchedule(std::int64_t nowNs);

    Mode mode_;
    bool started_ = false;
    std::int64_t lastPassNs_ = 0;
    // Owed time in 1/60-of-a-nanosecond units: one step is exactly kSecondNs.
    std::int64_t owed_ = 0;
    bool paced_ = false;
    int heldPasses_ = 0, quickPasses_ = 0;
    bool scheduled_ = false;
    std::int64_t deadlineNs_ = 0;
};

}  // namespace platform
