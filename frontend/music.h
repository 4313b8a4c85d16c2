// The background music and its settings.
//
// "BG music" carries an AudioSource (the music) and AudioSources, which keeps
// the first such object alive across scene changes; any later copy (a scene
// that can also be started on its own holds one) removes itself on creation,
// so one track runs through the whole game. The volume is not stored: every
// launch starts at the volume the scene gives the music.
#pragma once

#include "platform/core/component.h"
#include "platform/core/refs.h"
#include "platform/core/ui_components.h"

#include <string>
#include <string_view>

namespace frontend {

inline constexpr std::string_view kMusicObject = "BG music";

// The music's audio source: the first audio source of "BG music".
platform::AudioSource& bgMusic(const platform::World& world);

class AudioSources : public platform::Component {
public:
    // The instance that survives scene changes; empty until the first one is
    // created, and again once it is destroyed.
    static inline platform::CompRef<AudioSources> audioSourcesInstance{};

    void awake() override;
    void update() override;  // unmutes the music while the level-select scene is loaded
    void onDestroy() override;
};

// Sets the slider on its own object to the volume of one audio source of a
// named object, once, when it starts; anything missing leaves the slider as
// the scene set it.
class AudioSourceSlider : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string audioSourceHolderName;
    int audioSourceIndex = 0;  // counted from 0, in component order

    void start() override;

    template <class V>
    void fields(V& v) {
        v("audioSourceHolderName", audioSourceHolderName);
        v("audioSourceIndex", audioSourceIndex);
    }
};

// The music settings: the volume slider's handler and the music-on /
// music-off icons, exactly one of which is shown after every frame.
class uievents : public platform::Component {
public:
    platform::ObjectRef Musicimage;  // "musicimage", found when the screen starts
    platform::ObjectRef Musicmute;   // "musicmute", found when the screen starts

    void start() override;
    void update() override;

    void ChangeMusicLevel(platform::Slider* slider);

    template <class V>
    void methods(V& v) {
        v("ChangeMusicLevel", &uievents::ChangeMusicLevel);
    }
};

// The thanks screen: mutes the music when it starts (level select unmutes it).
class thanksplay : public platform::Component {
public:
    platform::ObjectRef BGmusic;

    void start() override;
};

}  // namespace frontend
