// Every key the game keeps in the settings store, with its type and the
// value a read returns when the key is absent. Components read and write
// through these descriptors only, so no key or default is spelled twice.
//
// Flags hold 1 when set. Per-scene keys are the scene name followed by a
// suffix with no separator: "level3" + "task1" = "level3task1".
#pragma once

#include "platform/core/clock.h"
#include "platform/core/settings_store.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace progress {

struct IntKey {
    std::string_view name;
    std::int32_t absent;
};
struct FloatKey {
    std::string_view name;
    float absent;
};
struct TextKey {
    std::string_view name;
    std::string_view absent;
};
// A family of int keys formed from a scene name.
struct SceneIntKey {
    std::string_view suffix;
    std::int32_t absent;
    std::string key(std::string_view scene) const { return std::string(scene) + std::string(suffix); }
};

inline constexpr std::int32_t kMaxLife = 10;

// Fixed keys.
inline constexpr IntKey kLife{"life", kMaxLife};               // lives, 0 to 10
inline constexpr TextKey kLasttime{"lasttime", ""};            // absent: the current local time (readLasttime)
inline constexpr IntKey kUseragree{"Useragree", 0};            // accepted when not 0
inline constexpr TextKey kChannelId{"channelId", ""};          // publisher channel id
inline constexpr IntKey kCoins{"COINS", 0};                    // 1: coin level ended with too few coins
inline constexpr IntKey kCurrentcoins{"currentcoins", 0};      // coins of the latest attempt that took any
inline constexpr IntKey kBestcoinnumber{"bestcoinnumber", 0};  // best coin count
inline constexpr IntKey kDarthit{"darthit", 0};                // dart hits the box can still take
inline constexpr IntKey kBubblehitcount{"bubblehitcount", 0};  // bubbles touched in the attempt
inline constexpr FloatKey kTimecount{"timecount", 1000.f};     // level time in seconds
inline constexpr IntKey kDeadcount{"deadcount", 0};            // carried over a quick reload
// The publisher's host of the agreement pages; the built-in one is a
// placeholder until the publisher's host is set (frontend/agreement_pages).
inline constexpr std::string_view kDefaultWebHost = "https://www.example.com";
inline constexpr TextKey kWebHost{"webHost", kDefaultWebHost};

// Per-scene families.
inline constexpr SceneIntKey kTask1{"task1", 0};
inline constexpr SceneIntKey kTask2{"task2", 0};
inline constexpr SceneIntKey kTask3{"task3", 0};
inline constexpr SceneIntKey kPercent{"percent", 0};

// Unlock flags "level0" to "level9".
inline constexpr std::array<IntKey, 10> kLevelFlags{{{"level0", 0},
                                                     {"level1", 0},
                                                     {"level2", 0},
                                                     {"level3", 0},
                                                     {"level4", 0},
                                                     {"level5", 0},
                                                     {"level6", 0},
                                                     {"level7", 0},
                                                     {"level8", 0},
                                                     {"level9", 0}}};

// The play scenes and the other scenes whose names form keys.
inline constexpr std::array<std::string_view, 10> kPlayScenes{"game",   "level1", "level2", "level3", "level4",
                                                              "level5", "level6", "level7", "level8", "level9"};

inline std::int32_t read(const platform::SettingsStore& s, const IntKey& k) { return s.getInt(k.name, k.absent); }
inline float read(const platform::SettingsStore& s, const FloatKey& k) { return s.getFloat(k.name, k.absent); }
inline std::string read(const platform::SettingsStore& s, const TextKey& k) { return s.getString(k.name, k.absent); }
inline std::int32_t read(const platform::SettingsStore& s, const SceneIntKey& k, std::string_view scene) {
    return s.getInt(k.key(scene), k.absent);
}

inline void write(platform::SettingsStore& s, const IntKey& k, std::int32_t v) { s.setInt(k.name, v); }
inline void write(platform::SettingsStore& s, const FloatKey& k, float v) { s.setFloat(k.name, v); }
inline void write(platform::SettingsStore& s, const TextKey& k, std::string_view v) { s.setString(k.name, v); }
inline void write(platform::SettingsStore& s, const SceneIntKey& k, std::string_view scene, std::int32_t v) {
    s.setInt(k.key(scene), v);
}

// "lasttime", or the current local time as text when it is absent.
inline std::string readLasttime(const platform::SettingsStore& s, const platform::WallClock& clock) {
    return s.getString(kLasttime.name, platform::formatLocalTime(clock.now()));
}

}  // namespace progress
