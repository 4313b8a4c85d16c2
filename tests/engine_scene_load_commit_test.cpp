// A scene requested during a frame loads at that frame's end, after the
// store's commit. What the load writes (the leaving objects as they go, the
// arriving ones as they wake) belongs to the same frame, so it must be
// committed before the frame ends: a process killed in the next frame would
// lose it otherwise.
#include "support/engine_fixture.h"

namespace enginetest {
namespace {

using Strings = std::vector<std::string>;

// Writes `key` = 1 at the callback named `when`.
class StoreWriter : public Component {
public:
    std::string key;
    std::string when;
    template <class V>
    void fields(V& v) {
        v("key", key);
        v("when", when);
    }
    void awake() override { writeAt("awake"); }
    void onEnable() override { writeAt("onEnable"); }
    void onSceneLoaded() override { writeAt("onSceneLoaded"); }

private:
    void writeAt(std::string_view moment) {
        if (moment == when) engine().store().setInt(key, 1);
    }
};

class WritesWhileASceneLoads : public EngineFixture, public ::testing::WithParamInterface<const char*> {
protected:
    WritesWhileASceneLoads() { registry.add<StoreWriter>("StoreWriter"); }
};

TEST_P(WritesWhileASceneLoads, AreCommittedInTheFrameThatLoadsIt) {
    const std::string when = GetParam();
    const std::string arrivalWrites = when == "onDestroy" ? "never" : when;
    scenes.add("next", R"({"objects": [{"name": "arrival", "components": [)"
                       R"({"type": "StoreWriter", "key": "arrived", "when": ")" +
                           arrivalWrites + R"("}]}]})");
    spawn("leaver", [&](Recorder& self, std::string_view cb) {
        if (cb == "update") {
            self.engine().store().setInt("best", 10);
            self.engine().loadScene("next");
        }
        if (cb == "onDestroy" && when == "onDestroy") self.engine().store().setInt("farewell", 1);
    });
    frames(1);
    ASSERT_EQ(traceOf("leaver").back(), "onDestroy");
    ASSERT_NE(world().find("arrival"), nullptr);
    const std::string written = when == "onDestroy" ? "farewell" : "arrived";
    Strings committed;
    for (const auto& c : commits) committed.insert(committed.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(committed, (Strings{"best", written})) << "the load's write waits for the next frame's commit";
    for (const auto& c : commits) EXPECT_FALSE(c.durable) << "a frame's commits are the cheap ones";

    const std::size_t afterLoad = commits.size();
    frames(1);
    EXPECT_EQ(commits.size(), afterLoad) << "nothing is left over for the next frame";
}

INSTANTIATE_TEST_SUITE_P(Moments, WritesWhileASceneLoads,
                         ::testing::Values("awake", "onEnable", "onSceneLoaded", "onDestroy"));

}  // namespace
}  // namespace enginetest
