// Buttons that change scene and charge a life for it when the scene keeps
// lives; with no life left the scene stays and the add-life dialog opens.
// A target scene that does not exist costs nothing: the press is logged as
// an error and changes nothing.
#pragma once

#include "platform/core/component.h"

#include <string>

namespace progress {

// Changes scene behind the black fade.
class ChangeSceneButtonEvent : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string targetSceneName;

    int life = 6;

    void ChangeScene();

    template <class V>
    void fields(V& v) {
        v("targetSceneName", targetSceneName);
    }
    template <class V>
    void methods(V& v) {
        v("ChangeScene", &ChangeSceneButtonEvent::ChangeScene);
    }
};

// Loads the scene at once (retry and play).
class RetryButtonEvents : public platform::Component {
public:
    // Scene fields: what a scene file may set, read by fields() below.
    std::string levelname;

    int life = 6;

    void playgame();

    template <class V>
    void fields(V& v) {
        v("levelname", levelname);
    }
    template <class V>
    void methods(V& v) {
        v("playgame", &RetryButtonEvents::playgame);
    }
};

// The lives left after charging one for a scene change (-1: none was left),
// or `current` unchanged in a scene without lives.
int chargeLife(platform::Component& button, int current);
// Whether the button's target scene exists; if not, one error line.
bool targetExists(platform::Component& button, const std::string& scene);

}  // namespace progress
