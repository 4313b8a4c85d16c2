// Leaderboards and achievements of a platform's game service, for the local
// player. Every call returns at once: a real service answers later or never,
// and the game never waits on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class GameServices {
public:
    virtual ~GameServices() = default;

    // Signs the local player in; never blocks.
    virtual void signIn() = 0;
    virtual bool signedIn() const = 0;

    // Both are sent only for a signed-in player; otherwise they are dropped,
    // not kept for later. `percent` is 0..100.
    virtual void reportScore(std::string_view leaderboard, std::int64_t score) = 0;
    virtual void reportProgress(std::string_view achievement, double percent) = 0;
};

// For machines with no game service: nobody is ever signed in.
class NullGameServices final : public GameServices {
public:
    void signIn() override {}
    bool signedIn() const override { return false; }
    void reportScore(std::string_view, std::int64_t) override {}
    void reportProgress(std::string_view, double) override {}
};

}  // namespace platform
