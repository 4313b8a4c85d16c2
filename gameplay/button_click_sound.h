// The click of a button: placed beside a Button and bound as the first entry
// of its onClick, it plays `clip` on one audio source that the whole run
// shares. That source's object ("button click") is made on the first click
// and survives scene changes, so a click that also changes the scene at once
// is still heard.
#pragma once

#include "platform/core/component.h"

#include <string>
#include <string_view>

namespace platform {
class AudioSource;
}

namespace gameplay {

inline constexpr std::string_view kButtonClickObject = "button click";

class ButtonClickSound : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string clip = "click";
    float volume = 0.8f;

    void PlayClick();

    // The shared source, made if there is none yet.
    static platform::AudioSource& clickSource(platform::World& world);

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("volume", volume);
    }
    template <class V>
    void methods(V& v) {
        v("PlayClick", &ButtonClickSound::PlayClick);
    }
};

}  // namespace gameplay
