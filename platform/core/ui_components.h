// Interface and media state: what components set and the presentation layer
// draws and plays. Nothing here draws or makes a sound by itself.
//
// Interface coordinates are those of the logical 540 x 960 portrait screen,
// origin top-left, y down. A RectTransform's rect is [x, y, w, h]: the offset
// of its centre from its parent's centre (the screen's centre at the top)
// and its size; the object's local scale scales it and its children about
// that centre.
#pragma once

#include "platform/core/component.h"
#include "platform/core/field_types.h"

#include <string>
#include <vector>

namespace platform {

inline constexpr float kScreenWidth = 540.f;
inline constexpr float kScreenHeight = 960.f;

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class RectTransform : public Component {
public:
    float x = 0, y = 0;  // centre offset from the parent's centre
    float width = 100, height = 100;

    // Where the element is on the screen now.
    ScreenRect screenRect() const;

    template <class V>
    void fields(V& v) {
        v("x", x);
        v("y", y);
        v("width", width);
        v("height", height);
    }
};

class Text : public Component {
public:
    std::string text;
    Color color{0, 0, 0, 1};
    int fontSize = 32;
    std::string alignment = "center";  // left, center, right
    bool raycastTarget = false;

    template <class V>
    void fields(V& v) {
        v("text", text);
        v("color", color);
        v("fontSize", fontSize);
        v("alignment", alignment);
        v("raycastTarget", raycastTarget);
    }
};

class Image : public Component {
public:
    Color color{1, 1, 1, 1};
    std::string sprite;  // a named shape or picture of the presentation layer
    bool raycastTarget = true;

    template <class V>
    void fields(V& v) {
        v("color", color);
        v("sprite", sprite);
        v("raycastTarget", raycastTarget);
    }
};

class Button : public Component {
public:
    bool interactable = true;
    std::vector<EventBinding> onClick;

    // Runs the bindings when the button is live and interactable; false if not.
    bool click();

    template <class V>
    void fields(V& v) {
        v("interactable", interactable);
        v("onClick", onClick);
    }
};

// Places its element, each time it is enabled, at the first of `places`
// (centre offsets from the parent's centre; z unused) where no button inside
// it, at full size, comes within `clearance` of where the pointer last was:
// a dialog that opens while the player taps does not put a button under the
// finger. With no clear place it keeps the first.
class ClearOfPointer : public Component {
public:
    std::vector<Vec3> places;
    float clearance = 60;

    void onEnable() override;

    template <class V>
    void fields(V& v) {
        v("places", places);
        v("clearance", clearance);
    }

private:
    bool clearAt(RectTransform& rect, Vec3 place, float px, float py) const;
};

class Slider : public Component {
public:
    float value = 1;
    float minValue = 0, maxValue = 1;
    std::vector<EventBinding> onValueChanged;

    // Clamps, stores and, when it changed, tells the bindings (with this slider).
    void setValue(float v);

    template <class V>
    void fields(V& v) {
        v("value", value);
        v("minValue", minValue);
        v("maxValue", maxValue);
        v("onValueChanged", onValueChanged);
    }
};

class LineRenderer : public Component {
public:
    std::vector<Vec3> positions;
    Color color{1, 1, 0, 1};
    float width = 0.05f;  // world units

    void setPositionCount(int count);
    void setPosition(int index, Vec3 p);
    int positionCount() const { return static_cast<int>(positions.size()); }

    template <class V>
    void fields(V& v) {
        v("positions", positions);
        v("color", color);
        v("width", width);
    }
};

class ParticleSystem : public Component {
public:
    Color color{1, 1, 1, 1};
    float duration = 1;  // seconds of one burst
    bool playOnAwake = true;
    int count = 24;  // particles in a burst

    void play();
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int plays() const { return plays_; }

    void onEnable() override;
    void update() override;

    template <class V>
    void fields(V& v) {
        v("color", color);
        v("duration", duration);
        v("playOnAwake", playOnAwake);
        v("count", count);
    }

private:
    bool playing_ = false;
    int plays_ = 0;
    float age_ = 0;
};

class AudioSource : public Component {
public:
    std::string clip;  // a named clip of the presentation layer
    float volume = 1;
    bool mute = false;
    bool loop = false;
    bool playOnAwake = false;

    // Starts the clip from the beginning, cutting off what was playing.
    void play();
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    // How many times play() started a clip; lets the presentation layer see
    // restarts and lets tests count them.
    int plays() const { return plays_; }

    void onEnable() override;

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("volume", volume);
        v("mute", mute);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
    }

private:
    bool playing_ = false;
    int plays_ = 0;
};

class Camera : public Component {
public:
    float orthographicSize = 6;  // half the view height, world units
    Color backgroundColor{0.1f, 0.1f, 0.15f, 1};

    template <class V>
    void fields(V& v) {
        v("orthographicSize", orthographicSize);
        v("backgroundColor", backgroundColor);
    }
};

}  // namespace platform
