// Touch and mouse as one pointer, for a browser on a phone. A browser may
// follow a tap with mouse events of its own, which would press the pointer a
// second time (one tap, two jumps); and a second finger would press a pointer
// that is already down. The game has one pointer: the first finger down, until
// it is lifted, or the mouse when no finger has been seen for a while.
#pragma once

#include <cstdint>
#include <optional>

namespace app {

class PointerFilter {
public:
    enum class Phase { Down, Move, Up };
    // How long after a finger's last event mouse events are taken for the
    // browser's copy of the touch.
    static constexpr std::int64_t kEchoMs = 1000;

    // Whether a finger's event reaches the game. `ms` is the event's time.
    bool finger(Phase phase, std::int64_t finger, std::uint32_t ms);
    // Whether a mouse event (button or motion) reaches the game.
    bool mouse(std::uint32_t ms) const;

private:
    std::optional<std::int64_t> active_;
    std::optional<std::int64_t> lastFingerMs_;
};

}  // namespace app
