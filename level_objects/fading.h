// A full-screen overlay that fades in or out in the immediate-mode GUI pass,
// and clears again after every scene load.
//
// For the renderer: every live `fading` is drawn after the frame as
// `fadeOutTexture` (a named picture of the presentation layer, like
// Image::sprite) stretched over the whole logical screen (0, 0, 540, 960),
// tinted white with opacity `alpha`, at GUI depth `drawDepth` (lower depths
// are drawn over higher ones, so -1000 covers the interface). It is drawn
// even at opacity 0. onGUI only advances `alpha`.
#pragma once

#include "platform/core/component.h"

#include <string>

namespace level_objects {

class fading : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string fadeOutTexture;
    float fadeSpeed = 0.8f;  // opacity per second
    int drawDepth = -1000;
    float alpha = 1.0f;  // 0 to 1
    int fadeDir = -1;    // -1 clears the screen, +1 covers it

    void onGUI() override;
    void onSceneLoaded() override { fadeDir = -1; }

    // Sets the direction (-1 to clear, +1 to cover); answers fadeSpeed.
    float BeginFade(int direction);

    template <class V>
    void fields(V& v) {
        v("fadeOutTexture", fadeOutTexture);
        v("fadeSpeed", fadeSpeed);
        v("drawDepth", drawDepth);
        v("alpha", alpha);
        v("fadeDir", fadeDir);
    }
    template <class V>
    void methods(V& v) {
        v("BeginFade", &fading::BeginFade);
    }
};

}  // namespace level_objects
