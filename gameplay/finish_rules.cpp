#include "gameplay/finish_rules.h"

#include "progress/stored_keys.h"

#include <array>

namespace gameplay {

namespace {

using platform::SettingsStore;
using progress::read;

bool coins100(const SettingsStore& s) { return read(s, progress::kCurrentcoins) >= 100; }
bool coins110(const SettingsStore& s) { return read(s, progress::kCurrentcoins) >= 110; }
bool dartsHalf(const SettingsStore& s) { return read(s, progress::kDarthit) >= 5; }
bool dartsAll(const SettingsStore& s) { return read(s, progress::kDarthit) == 10; }
bool oneBubble(const SettingsStore& s) { return read(s, progress::kBubblehitcount) >= 1; }
bool twoBubbles(const SettingsStore& s) { return read(s, progress::kBubblehitcount) >= 2; }
bool fast(const SettingsStore& s) { return read(s, progress::kTimecount) <= 100.f; }

constexpr std::array<FinishRule, 10> kRules{{
    {"game", 0, nullptr, nullptr, true, false, "pardimquest1"},
    {"level2", 1, coins100, coins110, false, true, "pardimquest2"},
    {"level1", 2, dartsHalf, dartsAll, false, false, "pardimquest3"},
    {"level3", 3, oneBubble, twoBubbles, false, false, "pardimquest4"},
    {"level4", 4, fast, nullptr, false, false, "pardimquest5"},
    {"level5", 5, nullptr, nullptr, false, false, "pardimquest6"},
    {"level6", 7, oneBubble, twoBubbles, false, false, "pardimquest8"},
    {"level7", 8, nullptr, nullptr, false, false, "pardimquest9"},
    {"level8", 6, nullptr, nullptr, false, false, "pardimquest7"},
    {"level9", 9, nullptr, nullptr, true, false, ""},
}};

}  // namespace

const FinishRule* finishRuleFor(std::string_view scene) {
    for (const FinishRule& rule : kRules)
        if (rule.scene == scene) return &rule;
    return nullptr;
}

}  // namespace gameplay
