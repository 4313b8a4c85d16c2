// Coins: a coin goes when anything enters it, the box's counter counts the
// ones the box takes (once each), stores the count and keeps the best one.
#include "progress/stored_keys.h"
#include "support/play_fixture.h"

#include <optional>

namespace enginetest {
namespace {

using level_objects::coinmanager;
using Strings = std::vector<std::string>;

// Tests build the level as JSON, load it, queue contacts by hand and step a frame that delivers
// them. They then read the results from the counter on the box, the canvas labels, the store and
// the sound source. Changes to the scene or to stored values that the counter should see at its
// start must come before load().
class Coins : public PlayFixture {
protected:
    // The coin level with `n` coins named coin0.. and a bubble (a trigger that is no coin).
    json coinLevel(int n = 2) {
        json scene = playScene();
        for (int i = 0; i < n; ++i) {
            // The collider is component 0 and the coin script component 1. A test below removes
            // the script by that index, so keep the order.
            json c = node("coin" + std::to_string(i),
                          {{{"type", "SphereCollider"}, {"isTrigger", true}}, {{"type", "coin"}}});
            c["tag"] = "coin";
            // Coins stack upward from y = 3: coin0 at 3, coin1 at 4.
            c["position"] = {0, 3 + i, 0};
            scene["objects"].push_back(c);
        }
        // It has the same collider as a coin, so the tag and the missing coin script are what tell
        // the two apart.
        json bubble = node("bubble", {{{"type", "SphereCollider"}, {"isTrigger", true}}});
        bubble["tag"] = "bubble";
        scene["objects"].push_back(bubble);
        return scene;
    }
    coinmanager& counter() { return get<coinmanager>("playerbody"); }
    Collider& sphere(const std::string& name) { return get<SphereCollider>(name); }
    // Whether the coin can still be taken.
    bool coinThere(const std::string& name) {
        // A destroyed coin is not found and a put-away one is inactive; both read as taken.
        GameObject* o = world().findByPath(name);
        return o && o->activeInHierarchy();
    }
};

// Contacts reach the two sides in body order; either way the coin counts once.
class CoinTaken : public Coins, public ::testing::WithParamInterface<bool> {};

TEST_P(CoinTaken, CountsOnceStoresTheCountAndRemovesTheCoin) {
    const bool boxFirst = GetParam();
    load("level2", coinLevel());
    auto take = [&](const std::string& coin) {
        // The same pair is queued either way, with just the two sides swapped.
        if (boxFirst) queueContact(colliderOf("playerbody"), sphere(coin), ContactEvent::Phase::Begin, true);
        else queueContact(sphere(coin), colliderOf("playerbody"), ContactEvent::Phase::Begin, true);
        // The contact takes effect in this frame, so nothing may be checked before it.
        frames(1, kStep);
    };
    take("coin0");
    EXPECT_EQ(counter().coincount, 1);
    EXPECT_EQ(get<Text>("Canvas/coincount").text, "1");
    // The fallback of -1 tells a missing key from a stored 0.
    EXPECT_EQ(store.getInt("currentcoins", -1), 1);
    EXPECT_EQ(sfx().clip, "coin");
    EXPECT_EQ(sfx().plays(), 1);
    EXPECT_FALSE(coinThere("coin0"));

    take("coin1");
    EXPECT_EQ(counter().coincount, 2);
    EXPECT_EQ(get<Text>("Canvas/coincount").text, "2");
    EXPECT_EQ(store.getInt("currentcoins", -1), 2);
    EXPECT_EQ(sfx().plays(), 2);
    // Further frames without a contact must not count the coin a second time.
    frames(3, kStep);
    EXPECT_EQ(counter().coincount, 2);
    EXPECT_EQ(errors(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Orders, CoinTaken, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "BoxFirst" : "CoinFirst"); });

TEST_F(Coins, CounterPutsAwayACoinThatDoesNotRemoveItself) {
    json scene = coinLevel(1);
    // Its collider and tag stay, so the contact still arrives but no coin script answers it. The
    // counter alone has to make the coin unavailable.
    objectIn(scene, "coin0")["components"].erase(1);  // the tag alone, no coin script
    load("level2", scene);
    queueContact(colliderOf("playerbody"), sphere("coin0"), ContactEvent::Phase::Begin, true);
    frames(1, kStep);
    EXPECT_EQ(counter().coincount, 1);
    EXPECT_FALSE(coinThere("coin0"));
}

TEST_F(Coins, CoinGoesWhenAnythingEntersButCountsOnlyForTheBox) {
    load("level2", coinLevel());
    queueContact(get<BoxCollider>("dart"), sphere("coin0"), ContactEvent::Phase::Begin, true);
    frames(1, kStep);
    EXPECT_FALSE(exists("coin0"));
    EXPECT_EQ(counter().coincount, 0);
    // The key must be absent, not 0: neither loading nor a coin lost to a dart writes the count.
    EXPECT_FALSE(store.has("currentcoins"));
    EXPECT_EQ(sfx().plays(), 0);
    EXPECT_TRUE(coinThere("coin1"));
}

TEST_F(Coins, OtherTriggersAreNotCoins) {
    load("level2", coinLevel());
    queueContact(colliderOf("playerbody"), sphere("bubble"), ContactEvent::Phase::Begin, true);
    frames(1, kStep);
    EXPECT_EQ(counter().coincount, 0);
    EXPECT_TRUE(coinThere("bubble"));
    EXPECT_EQ(sfx().plays(), 0);
}

// The parameter is the stored best, and nullopt means the key was never written.
class CounterStart : public Coins, public ::testing::WithParamInterface<std::optional<int>> {};

TEST_P(CounterStart, SignsInAndShowsTheStoredBest) {
    const std::optional<int> best = GetParam();
    // This has to be stored before the load, because the counter reads it while the scene starts.
    if (best) store.setInt("bestcoinnumber", *best);
    load("level2", coinLevel());
    EXPECT_EQ(services.signIns, 1);
    EXPECT_EQ(get<Text>("Canvas/bestscore").text, std::to_string(best.value_or(0)));
    EXPECT_EQ(counter().coinsnumber, best.value_or(0));
    EXPECT_EQ(counter().coincount, 0);
}

INSTANTIATE_TEST_SUITE_P(Bests, CounterStart, ::testing::Values(std::nullopt, 37), [](const auto& p) {
    return p.param ? "Stored" + std::to_string(*p.param) : std::string("None");
});

// A case gives the best before the run, the count of the run and whether that count should replace
// the best.
struct BestCase {
    const char* name;
    std::optional<int> stored;
    int count;
    bool newBest;
};
// GoogleTest finds this overload by the argument's type and prints the case name on a failure
// instead of raw bytes.
void PrintTo(const BestCase& c, std::ostream* os) { *os << c.name; }

class BestCount : public Coins, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestCount, KeepsAndReportsOnlyAStrictlyBetterCount) {
    const BestCase& c = GetParam();
    if (c.stored) store.setInt("bestcoinnumber", *c.stored);
    load("level2", coinLevel());
    // Setting the count directly allows values such as 12 in a scene with two coins.
    counter().coincount = c.count;
    // Loading has already signed in once, so the check needs the number from just before the call.
    const int signIns = services.signIns;
    counter().BestCoint();

    // A missing best counts as 0, so a first count of 3 is a new best while a first count of 0 is
    // not.
    const int before = c.stored.value_or(0);
    using Score = std::pair<std::string, std::int64_t>;
    if (c.newBest) {
        EXPECT_EQ(store.getInt("bestcoinnumber", -1), c.count);
        EXPECT_EQ(counter().coinsnumber, c.count);
        EXPECT_EQ(services.signIns, signIns + 1);
        // Comparing the whole list also rules out a second report or one to another board.
        EXPECT_EQ(services.scores, (std::vector<Score>{{"bestcoins", c.count}}));
    } else {
        // Without a new best nothing is written: a stored 12 stays 12, and a missing key stays
        // missing and reads as -1.
        EXPECT_EQ(store.getInt("bestcoinnumber", -1), c.stored ? before : -1);
        EXPECT_EQ(counter().coinsnumber, before);
        EXPECT_EQ(services.signIns, signIns);
        EXPECT_EQ(services.scores, std::vector<Score>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, BestCount,
                         ::testing::Values(BestCase{"Better", 10, 12, true}, BestCase{"Equal", 12, 12, false},
                                           BestCase{"Worse", 12, 5, false},
                                           BestCase{"FirstEver", std::nullopt, 3, true},
                                           BestCase{"NoneTaken", std::nullopt, 0, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace enginetest
