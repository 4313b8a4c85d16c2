// A scene change behind a coloured cover: the screen fills with a colour,
// the next scene is loaded while it is fully covered, and the cover lifts.
//
// Only the timing lives here; the engine asks for the scene to load and the
// renderer draws a full-screen rectangle of color() with its alpha multiplied
// by alpha(). Time is real time, so a fade plays while the game is paused.
//
// At the normal pace (speed 1) covering takes 0.5 s and uncovering 0.5 s; a
// speed of 2 halves both. The frame that completes the cover returns the
// scene, with alpha exactly 1, and time left over in that frame is not carried
// into the uncovering: the new scene's first frame is drawn fully covered.
//
// A second start() while covering retargets the fade in flight: its scene,
// colour and speed replace the old ones and the cover goes on from where it
// is, so only one scene is loaded (the latest asked for) and the cover never
// jumps back. A start() while uncovering (the scene is already loaded) begins
// a new fade from the current cover, which loads its own scene.
#pragma once

#include "platform/core/math.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SceneFade {
public:
    static constexpr float kCoverSeconds = 0.5f;
    static constexpr float kUncoverSeconds = 0.5f;

    SceneFade();

    // A speed that is not a positive number (0, negative, NaN, infinite)
    // falls back to 1.
    void start(std::string_view scene, Color color, float speed);

    // Advances by real time (a negative or NaN delta counts as 0). Returns the
    // scene to load on the frame the cover becomes complete, exactly once per
    // fade; otherwise nothing.
    std::optional<std::string> update(float realDelta);

    float alpha() const { return static_cast<float>(alpha_); }  // 0 clear .. 1 covered
    Color color() const { return color_; }
    bool active() const { return phase_ != Phase::Idle; }  // covering or uncovering
    bool covering() const { return phase_ == Phase::Covering; }

private:
    enum class Phase { Idle, Covering, Uncovering };

    Phase phase_ = Phase::Idle;
    double alpha_ = 0;  // double so a run of float frame times adds up without drift
    float speed_ = 1;
    Color color_{0, 0, 0, 1};
    std::string scene_;  // reused across fades, so a start rarely allocates
};

}  // namespace platform
