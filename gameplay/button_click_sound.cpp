/*
 * Plays a button's click through one audio source that is found again by its object's name or made
 * when none is found.
 */
#include "gameplay/button_click_sound.h"

#include "platform/core/ui_components.h"
#include "platform/core/world.h"

namespace gameplay {

platform::AudioSource& ButtonClickSound::clickSource(platform::World& world) {
    if (platform::GameObject* holder = world.find(kButtonClickObject).get())
        if (auto* source = holder->getComponent<platform::AudioSource>()) return *source;
    platform::GameObject& holder = world.createObject(std::string(kButtonClickObject));
    world.dontDestroyOnLoad(holder);
    return world.addComponent<platform::AudioSource>(holder);
}

void ButtonClickSound::PlayClick() {
    platform::AudioSource& source = clickSource(world());
    // Buttons share this source, so each click sets its own clip and volume over whatever the last
    // one left.
    source.clip = clip;
    source.volume = volume;
    source.loop = false;
    source.play();
}

}  // namespace gameplay
