/*
 * Turns presses, releases and the held pointer into button clicks and slider values. A press or
 * release finds the topmost element under the pointer, then climbs its parents to the button or
 * slider it belongs to. Choices are kept between frames as component ids, not pointers, since the
 * target may be gone by the next frame.
 */
#include "platform/core/pointer_router.h"

#include "platform/core/input.h"
#include "platform/core/tween.h"
#include "platform/core/ui_components.h"
#include "platform/core/world.h"

#include <algorithm>

namespace platform {

void PointerRouter::route(World& world, Input& input, const Tweens& tweens) {
    if (input.getMouseButtonDown(0) || input.getMouseButtonUp(0)) press(world, input, tweens);
    // Runs after press(), so a slider moves to the pointer in the very frame it is pressed.
    if (draggedSlider_.valid()) drag(world, input);
}

void PointerRouter::reset() {
    pressedButton_ = {};
    draggedSlider_ = {};
}

// The held pointer sets the slider it went down on, by its position along
// the slider's width; letting go ends the drag.
void PointerRouter::drag(World& world, Input& input) {
    auto* slider = static_cast<Slider*>(world.component(draggedSlider_));
    const auto* rect = slider ? slider->gameObject().getComponent<RectTransform>() : nullptr;
    if (!slider || !slider->isLive() || !rect) {
        draggedSlider_ = {};
        return;
    }
    const ScreenRect r = rect->screenRect();
    // A zero width would divide by zero. With x 100, width 200 and the pointer at 150, t is 0.25,
    // so a 0 to 10 slider gets 2.5.
    if (r.w > 0) {
        const float t = std::clamp((input.pointerX() - r.x) / r.w, 0.f, 1.f);
        world.guarded(*slider, "drag",
                      [&] { slider->setValue(slider->minValue + t * (slider->maxValue - slider->minValue)); });
    }
    // Tested last, so the position at release still counts.
    if (!input.getMouseButton(0)) draggedSlider_ = {};
}

void PointerRouter::press(World& world, Input& input, const Tweens& tweens) {
    const float px = input.pointerX(), py = input.pointerY();
    GameObject* hit = nullptr;
    world.forEachActiveObject([&](GameObject& o) {
        const auto* rect = o.getComponent<RectTransform>();
        if (!rect) return;
        const auto* image = o.getComponent<Image>();
        const auto* text = o.getComponent<Text>();
        const bool catches =
            (image && image->isLive() && image->raycastTarget) || (text && text->isLive() && text->raycastTarget);
        if (catches && rect->screenRect().contains(px, py)) hit = &o;  // later in the hierarchy is drawn on top
    });
    input.setPointerOverUI(hit != nullptr);
    Button* button = nullptr;
    for (GameObject* o = hit; o && !button; o = o->parent())
        if (auto* b = o->getComponent<Button>(); b && b->isLive()) button = b;
    // One opening ancestor is enough to block the button. This also runs on release, so a click
    // needs both ends clear of the opening.
    for (GameObject* o = button ? &button->gameObject() : nullptr; o; o = o->parent())
        if (tweens.opening(o->id(), kOpeningSeconds)) {
            button = nullptr;
            break;
        }
    if (input.getMouseButtonDown(0)) {
        draggedSlider_ = {};
        for (GameObject* o = hit; o && !draggedSlider_.valid(); o = o->parent())
            if (auto* s = o->getComponent<Slider>(); s && s->isLive()) draggedSlider_ = s->id();
    }
    // Pressing outside a button stores an empty id, so releasing over one later does not click it.
    if (input.getMouseButtonDown(0)) pressedButton_ = button ? button->id() : ComponentId{};
    if (input.getMouseButtonUp(0)) {
        if (button && button->id() == pressedButton_) button->click();
        pressedButton_ = {};
    }
}

}  // namespace platform
