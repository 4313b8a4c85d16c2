/*
 * Registers the frontend's component classes, each under a string equal to its class name. The
 * string is separate from the C++ identifier, so renaming a class does not rename its
 * registration.
 */
#include "frontend/register.h"

#include "frontend/intro_manager.h"
#include "frontend/login_manager.h"
#include "frontend/music.h"
#include "frontend/start_manager.h"

namespace frontend {

void registerComponents(platform::ComponentRegistry& registry) {
    registry.add<StartManager>("StartManager");
    registry.add<LoginManager>("LoginManager");
    registry.add<AudioSources>("AudioSources");
    registry.add<AudioSourceSlider>("AudioSourceSlider");
    registry.add<uievents>("uievents");
    registry.add<thanksplay>("thanksplay");
    registry.add<intromanager>("intromanager");
    registry.add<Animator>("Animator");
}

}  // namespace frontend
