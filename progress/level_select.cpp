/*
 * Applies stored progress flags to UI objects. levelmanager copies the flags into its members once
 * and applies the unlocked ones on every update, so a flag written later shows only after the
 * component is created again; setlevelstar also reads once, while UImanager reads at each
 * enabling.
 */
#include "progress/level_select.h"

#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/stored_keys.h"

#include <array>
#include <cstddef>

namespace progress {

namespace {

// Entry i is filled from kLevelFlags[i], so the order matters: level1 takes flag 0.
constexpr std::array kLevelValues{
    &levelmanager::level1, &levelmanager::level2, &levelmanager::level3, &levelmanager::level4, &levelmanager::level5,
    &levelmanager::level6, &levelmanager::level7, &levelmanager::level8, &levelmanager::level9, &levelmanager::level10};
constexpr std::array kLevelButtons{&levelmanager::l1, &levelmanager::l2, &levelmanager::l3, &levelmanager::l4,
                                   &levelmanager::l5, &levelmanager::l6, &levelmanager::l7, &levelmanager::l8};
// awake indexes both tables with one counter; a shorter flag table would be read past its end.
static_assert(kLevelValues.size() == kLevelFlags.size());

platform::Image& lockImage(const platform::ObjectRef& button, const char* child) {
    platform::GameObject& o = *button;
    platform::GameObject* lock = o.findChild(child);
    if (!lock) platform::throwSceneError("object \"" + o.path() + "\" has no child \"" + child + "\"");
    return platform::requireComponent<platform::Image>(*lock);
}

}  // namespace

void levelmanager::awake() {
    const platform::SettingsStore& store = engine().store();
    for (std::size_t i = 0; i < kLevelValues.size(); ++i) this->*kLevelValues[i] = read(store, kLevelFlags[i]);
}

void levelmanager::update() {
    for (std::size_t i = 0; i < kLevelButtons.size(); ++i) {
        // A level at 1 gets the same state set again every frame; nothing here locks a button
        // again.
        if (this->*kLevelValues[i] != 1) continue;
        const platform::ObjectRef& button = this->*kLevelButtons[i];
        lockImage(button, "enable").setEnabled(false);
        platform::requireComponent<platform::Image>(button).setEnabled(true);
        platform::requireComponent<platform::Button>(button).setEnabled(true);
    }
}

void setlevelstar::awake() { colourEarnedStars(*this, engine().store(), scenename); }

void UImanager::onEnable() {
    // Read anew at each enabling, so a task earned since the last one counts.
    lockstatus = read(engine().store(), kTask1, engine().sceneName());
    if (lockstatus != 1) return;
    lockImage(next1, "NONNEXT").setEnabled(false);
    lockImage(next2, "NONNEXT").setEnabled(false);
    platform::requireComponent<platform::Button>(next1).setEnabled(true);
    platform::requireComponent<platform::Button>(next2).setEnabled(true);
}

}  // namespace progress
