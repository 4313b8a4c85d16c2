/*
 * Keeps one music object alive across scenes and lets the screens change its volume and mute flag.
 * AudioSources holds the surviving instance in a static reference, and the other components reach
 * the music by its object name through the world. Volume and mute are separate: the slider and
 * icons work on volume, while the thanks and level-select screens work on mute.
 */
#include "frontend/music.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"

#include <vector>

namespace frontend {

namespace {

constexpr std::string_view kLevelSelectScene = "levelselect";

// The live audio sources of an object, in component order.
std::vector<platform::AudioSource*> audioSourcesOf(const platform::GameObject& holder) {
    // The lookup by id leaves out components that are still in the object's list but no longer
    // found in the world.
    std::vector<platform::AudioSource*> out;
    for (const auto& c : holder.components())
        if (auto* source = dynamic_cast<platform::AudioSource*>(c.get()); source && holder.world().component(c->id()))
            out.push_back(source);
    return out;
}

}  // namespace

platform::AudioSource& bgMusic(const platform::World& world) {
    return platform::requireComponent<platform::AudioSource>(world.find(kMusicObject));
}

void AudioSources::awake() {
    // The static reference outlives a world, so an instance belonging to another world counts as
    // none and this one takes its place.
    const AudioSources* first = audioSourcesInstance.world() == &world() ? audioSourcesInstance.get() : nullptr;
    if (first && first != this) {
        engine().destroy(gameObject());
        return;
    }
    audioSourcesInstance = platform::CompRef<AudioSources>(this);
    world().dontDestroyOnLoad(gameObject());
}

void AudioSources::update() {
    if (engine().sceneName() == kLevelSelectScene)
        platform::requireComponent<platform::AudioSource>(gameObject()).mute = false;
}

void AudioSources::onDestroy() {
    // A duplicate that removes itself also gets here; comparing id and world keeps it from
    // clearing the survivor's reference.
    if (audioSourcesInstance.id() == id() && audioSourcesInstance.world() == &world()) audioSourcesInstance = {};
}

void AudioSourceSlider::start() {
    if (audioSourceHolderName.empty()) return;
    const platform::GameObject* holder = world().find(audioSourceHolderName).get();
    if (!holder) return;
    auto* slider = gameObject().getComponent<platform::Slider>();
    if (!slider) return;
    const std::vector<platform::AudioSource*> sources = audioSourcesOf(*holder);
    // With two sources, 0 and 1 pass, while 2 or -1 leaves the slider untouched.
    if (audioSourceIndex < 0 || audioSourceIndex >= static_cast<int>(sources.size())) return;
    slider->setValue(sources[static_cast<std::size_t>(audioSourceIndex)]->volume);
}

void uievents::start() {
    Musicimage = world().find("musicimage");
    Musicmute = world().find("musicmute");
}

void uievents::ChangeMusicLevel(platform::Slider* slider) {
    if (!slider) return;
    bgMusic(world()).volume = slider->value;
}

void uievents::update() {
    const platform::AudioSource& music = bgMusic(world());
    // Looks at volume alone, so music that is muted at volume 0.5 still shows the music-on icon.
    const bool silent = music.volume == 0;
    Musicmute->setActive(silent);
    Musicimage->setActive(!silent);
}

void thanksplay::start() {
    BGmusic = world().find(kMusicObject);
    platform::requireComponent<platform::AudioSource>(BGmusic).mute = true;
}

}  // namespace frontend
