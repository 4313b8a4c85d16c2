// A scene error: a component used an object or component that the scene does
// not have. The engine catches it at the callback boundary, writes one
// error-log line naming what was missing and where, and goes on with the
// frame, the way an engine treats a failing script. Game code never catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void throwSceneError(const std::string& what);

}  // namespace platform
