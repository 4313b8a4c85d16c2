#include "app/pointer_filter.h"

namespace app {

bool PointerFilter::finger(Phase phase, std::int64_t finger, std::uint32_t ms) {
    lastFingerMs_ = ms;
    switch (phase) {
        case Phase::Down:
            if (active_) return false;
            active_ = finger;
            return true;
        case Phase::Move: return active_ == finger;
        case Phase::Up:
            if (active_ != finger) return false;
            active_.reset();
            return true;
    }
    return false;
}

bool PointerFilter::mouse(std::uint32_t ms) const {
    if (active_) return false;
    // An event stamped before the finger's (out of order) is its copy too.
    return !lastFingerMs_ || static_cast<std::int64_t>(ms) - *lastFingerMs_ >= kEchoMs;
}

}  // namespace app
