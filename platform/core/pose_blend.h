// Drawn positions between the last two fixed steps. Before each step the
// objects' local positions are noted; before drawing, each object that moved
// in the last step is put back part of the way (the pacer's blend fraction),
// and after drawing every position is put back exactly as the step left it.
// So the picture moves at the display's rate while the simulation sees only
// its own steps, bit for bit.
//
// A move longer than kTeleport world units in one step is a jump (a respawn,
// a reset), not motion: such an object is drawn where it is. Objects that
// did not exist before the step are drawn where they are too. The tables
// grow with the largest object index and are then reused: steady play
// allocates nothing.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"

#include <cstdint>
#include <vector>

namespace platform {

class World;

class PoseBlend {
public:
    static constexpr float kTeleport = 2;

    // Before a step: notes where every live object starts from.
    void record(const World& world);
    // Before drawing: 0 draws the noted positions, 1 the current ones.
    void apply(World& world, double fraction);
    // After drawing: the positions as the step left them. Safe to call
    // without apply().
    void restore(World& world);

private:
    struct Noted {
        ObjectId id;
        std::uint64_t serial = 0;  // the record() that noted it
        Vec3 before{};
    };
    struct Moved {
        ObjectId id;
        Vec3 after{};
    };

    std::vector<Noted> noted_;  // by object index
    std::vector<Moved> moved_;  // what apply() changed
    std::uint64_t serial_ = 0;
};

}  // namespace platform
