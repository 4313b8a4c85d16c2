// Touch and mouse as one pointer: a tap presses the game's pointer once,
// whatever copies of it the browser sends as mouse events, and a second
// finger never presses a pointer that is already down.
#include "app/pointer_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Phase = app::PointerFilter::Phase;

// One input event and the verdict expected for it. In a mouse step phase and finger are only
// filler, since just the time reaches the filter.
struct Step {
    enum Source { Finger, Mouse } source;
    Phase phase;  // fingers only
    // Tells fingers apart while one leads; once the leader has lifted, another id may press, as
    // finger 2 does at 50 ms.
    std::int64_t finger;
    // Milliseconds, not always rising within a case: a mouse event at 490 follows a lift at 520,
    // where a plain unsigned difference would wrap to a huge gap.
    std::uint32_t ms;
    bool passes;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(PointerFilter, OneTapPressesOnceAndTheFirstFingerLeads) {
    // The third case pins the quiet time after a touch: with the lift at 150, a mouse event at
    // 1149 (999 ms on) is still dropped and one at 1150 (1000 ms on) passes.
    const Case cases[] = {
        {"a tap followed by the browser's mouse copy of it",
         {{Step::Finger, Phase::Down, 7, 1000, true},
          {Step::Finger, Phase::Up, 7, 1080, true},
          {Step::Mouse, Phase::Down, 0, 1090, false},
          {Step::Mouse, Phase::Up, 0, 1095, false}}},
        {"mouse events while a finger is held, however late",
         {{Step::Finger, Phase::Down, 1, 0, true},
          {Step::Mouse, Phase::Down, 0, 5000, false},
          {Step::Finger, Phase::Up, 1, 6000, true}}},
        {"the mouse comes back once the touch is long over",
         {{Step::Finger, Phase::Down, 1, 100, true},
          {Step::Finger, Phase::Up, 1, 150, true},
          {Step::Mouse, Phase::Down, 0, 1149, false},
          {Step::Mouse, Phase::Down, 0, 1150, true}}},
        {"a mouse event stamped before the finger's is its copy",
         {{Step::Finger, Phase::Down, 3, 500, true},
          {Step::Finger, Phase::Up, 3, 520, true},
          {Step::Mouse, Phase::Down, 0, 490, false}}},
        {"a second finger neither presses nor releases nor drags",
         {{Step::Finger, Phase::Down, 1, 0, true},
          {Step::Finger, Phase::Down, 2, 10, false},
          {Step::Finger, Phase::Move, 2, 20, false},
          {Step::Finger, Phase::Move, 1, 25, true},
          {Step::Finger, Phase::Up, 2, 30, false},
          {Step::Finger, Phase::Up, 1, 40, true},
          {Step::Finger, Phase::Down, 2, 50, true}}},
        {"a lift or a slide of no finger that is down",
         {{Step::Finger, Phase::Up, 4, 0, false}, {Step::Finger, Phase::Move, 4, 5, false}}},
        {"a mouse alone is never filtered",
         {{Step::Mouse, Phase::Down, 0, 0, true}, {Step::Mouse, Phase::Up, 0, 1, true}}},
    };
    for (const Case& c : cases) {
        // A fresh filter for each case, because a finger left down carries over: the fifth case
        // ends with finger 2 pressed, which would block the mouse-only case.
        app::PointerFilter filter;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const bool passed = s.source == Step::Finger ? filter.finger(s.phase, s.finger, s.ms) : filter.mouse(s.ms);
            // A mismatch does not stop the case, so later failures may stem from the first one;
            // steps count from 0.
            EXPECT_EQ(passed, s.passes) << c.name << ", step " << i;
        }
    }
}

}  // namespace
