// Plain values of the engine: the settings store, clock texts, random
// numbers, rotations, transforms, web addresses and scene names.
#include "platform/core/app_services.h"
#include "platform/core/clock.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/scene_source.h"
#include "platform/core/settings_store.h"
#include "support/engine_fixture.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace enginetest {
namespace {

// --- settings store ----------------------------------------------------------------

TEST(SettingsStoreMemory, MissingKeysGiveTheDefault) {
    // A store built without a backend starts empty, so each getter must hand back the caller's
    // default. The key is checked after the reads, which would catch a getter that stored its
    // default as a side effect.
    SettingsStore s;
    EXPECT_EQ(s.getInt("best", 7), 7);
    EXPECT_EQ(s.getFloat("volume", 0.5f), 0.5f);
    EXPECT_EQ(s.getString("name", "guest"), "guest");
    EXPECT_FALSE(s.has("best"));
}

TEST(SettingsStoreMemory, WritesAreReadBackAndOverwritten) {
    SettingsStore s;
    s.setInt("best", 12);
    s.setFloat("volume", 0.25f);
    s.setString("name", "玩家");
    // The second write to the same key must replace the first, so 30 is read back and not 12.
    s.setInt("best", 30);
    EXPECT_EQ(s.getInt("best", 0), 30);
    EXPECT_EQ(s.getFloat("volume", 0), 0.25f);
    EXPECT_EQ(s.getString("name", ""), "玩家");
    EXPECT_TRUE(s.has("name"));
    s.endFrame();
    s.flush();
    EXPECT_EQ(s.getInt("best", 0), 30) << "committing without a backend keeps the values";
}

// One value of each type the store can hold. The name becomes the test's suffix and the value
// decides which setter is used.
struct MismatchCase {
    const char* name;
    StoredValue stored;
};

class SettingsTypeMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(SettingsTypeMismatch, ReadsOfAnotherTypeGiveTheDefault) {
    SettingsStore s;
    // The setter is picked by the type the variant holds, so one test body covers all three types.
    // The chain needs if constexpr: with a plain if, every branch would have to compile for every
    // type.
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int32_t>) s.setInt("k", v);
            else if constexpr (std::is_same_v<V, float>) s.setFloat("k", v);
            else s.setString("k", v);
        },
        GetParam().stored);
    const auto& v = GetParam().stored;
    // Reads never convert between types. With the int 3 stored, getInt gives 3 while getFloat
    // gives -1.5 and getString gives "none"; the text "3" is likewise not parsed into a number.
    // The defaults differ from the stored values, so a fallback can't be mistaken for a hit.
    EXPECT_EQ(s.getInt("k", -1), std::holds_alternative<std::int32_t>(v) ? std::get<std::int32_t>(v) : -1);
    EXPECT_EQ(s.getFloat("k", -1.5f), std::holds_alternative<float>(v) ? std::get<float>(v) : -1.5f);
    EXPECT_EQ(s.getString("k", "none"), std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "none");
}

INSTANTIATE_TEST_SUITE_P(Types, SettingsTypeMismatch,
                         ::testing::Values(MismatchCase{"Int", std::int32_t{3}}, MismatchCase{"Float", 3.f},
                                           MismatchCase{"Text", std::string("3")}),
                         [](const auto& p) { return std::string(p.param.name); });

// The order is by character code, not by alphabet or number: "Mid" comes first because capitals
// sort before small letters, and "level10" precedes "level2" because '1' is less than '2'.
TEST(SettingsStoreMemory, EntriesAreSortedByKey) {
    SettingsStore s;
    s.setInt("zeta", 1);
    s.setString("alpha", "a");
    s.setFloat("Mid", 2);
    s.setInt("level10", 1);
    s.setInt("level2", 1);
    std::vector<std::string> keys;
    for (const auto& e : s.entries()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Mid", "alpha", "level10", "level2", "zeta"}));
    // Index 1 is "alpha" in the sorted list, so this checks that values travel with their keys.
    EXPECT_EQ(std::get<std::string>(s.entries()[1].value), "a");
}

// Stands in for persistent storage: it serves a fixed list on load and notes each commit. The
// notes go to a vector owned by the test, because the store owns the backend and the test still
// has to read them after the store is gone.
class RecordingBackend : public StoreBackend {
public:
    struct Commit {
        std::vector<std::string> keys;
        bool durable;
    };
    // The vector is held by reference, so it must be declared before the store and outlive it,
    // since the store's shutdown adds one more record.
    explicit RecordingBackend(std::vector<Commit>& out, std::vector<StoredEntry> stored = {})
        : out_(out), stored_(std::move(stored)) {}
    std::vector<StoredEntry> loadAll() override { return stored_; }
    void commit(std::span<const StoredEntry> changed, bool durable) override {
        // Keys are copied into strings, so a record stays valid after the span it came from is
        // gone. The values are not recorded.
        Commit c{{}, durable};
        for (const auto& e : changed) c.keys.push_back(e.key);
        out_.push_back(c);
    }

private:
    std::vector<Commit>& out_;
    std::vector<StoredEntry> stored_;
};

TEST(SettingsStoreBackend, CommitsEachFramesChangedKeysOnce) {
    std::vector<RecordingBackend::Commit> commits;
    {
        // The store lives in an inner scope so that its destructor, which makes the final commit,
        // runs before the checks below it.
        SettingsStore s(
            std::make_unique<RecordingBackend>(commits, std::vector<StoredEntry>{{"best", std::int32_t{5}}}));
        EXPECT_EQ(s.getInt("best", 0), 5) << "what was stored is read at start";
        s.endFrame();
        EXPECT_TRUE(commits.empty()) << "a quiet frame commits nothing";
        // 5 equals the loaded value, so the write must not mark the key as changed.
        s.setInt("best", 5);
        s.endFrame();
        EXPECT_TRUE(commits.empty()) << "an unchanged value costs no commit";
        // Three writes touch two keys in one frame. They must come out as a single commit that
        // lists "best" once.
        s.setInt("best", 6);
        s.setInt("best", 7);
        s.setString("name", "x");
        s.endFrame();
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].keys, (std::vector<std::string>{"best", "name"}));
        EXPECT_FALSE(commits[0].durable);
        // No endFrame follows this write, so it can reach the backend only through the destructor.
        // That commit is the durable one, unlike the commit at the end of a frame.
        s.setFloat("volume", 1);
    }
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[1].keys, (std::vector<std::string>{"volume"})) << "the last writes are kept on shutdown";
    EXPECT_TRUE(commits[1].durable);
}

// --- clock texts -------------------------------------------------------------------------

class ClockRoundTrip : public ::testing::TestWithParam<const char*> {};

// Parsing and formatting must be exact inverses over the whole supported range, so the output is
// compared as text with the input.
TEST_P(ClockRoundTrip, FormatOfParseIsTheSameText) {
    const auto t = parseLocalTime(GetParam());
    ASSERT_TRUE(t.has_value()) << GetParam();
    EXPECT_EQ(formatLocalTime(LocalTime{*t}), GetParam());
}

// The texts sit on edges: a leap day, the last second of a year, the second after a signed 32-bit
// Unix time runs out, and both ends of the four-digit years, with year 0 included.
INSTANTIATE_TEST_SUITE_P(Texts, ClockRoundTrip,
                         ::testing::Values("2024-03-01 12:34:56", "2024-02-29 00:00:00", "1999-12-31 23:59:59",
                                           "2038-01-19 03:14:08", "0001-01-01 00:00:00", "0000-01-01 00:00:00",
                                           "9999-12-31 23:59:59"));

class ClockBadText : public ::testing::TestWithParam<const char*> {};

TEST_P(ClockBadText, GivesNothing) { EXPECT_FALSE(parseLocalTime(GetParam()).has_value()) << GetParam(); }

// Nearly every text misses the accepted form by one detail: a missing part, a month, day, hour,
// minute or second out of range, a wrong separator, or extra characters before or after. February
// 29 fails here for 2023 although it passes above for 2024.
INSTANTIATE_TEST_SUITE_P(Texts, ClockBadText,
                         ::testing::Values("", "garbage", "2024-03-01", "2024-03-01 12:34", "2024-13-01 00:00:00",
                                           "2024-02-30 00:00:00", "2023-02-29 00:00:00", "2024-01-01 24:00:00",
                                           "2024-01-01 12:60:00", "2024-01-01 12:00:61", "2024-01-01 12:00:00 extra",
                                           "2024/01/01 12:00:00", "2024-01-01T12:00:00", "2024-01-01 12:00:00.5",
                                           " 2024-01-01 12:00:00", "10000-01-01 00:00:00",
                                           // reads, but would be written back as "-0001-..." that does not
                                           "-001-12-31 23:59:59"));

TEST(Clock, FormatDropsTheFractionAndTheManualClockMovesOnlyWhenTold) {
    ManualWallClock clock(*parseLocalTime("2024-03-01 23:59:59"));
    EXPECT_EQ(formatLocalTime(clock.now()), "2024-03-01 23:59:59");
    // The clock keeps the fraction and only the text drops it. After 0.999 s the second still
    // reads 59; another 0.002 s makes 1.001 s in total, which carries past midnight.
    clock.advance(0.999);
    EXPECT_EQ(formatLocalTime(clock.now()), "2024-03-01 23:59:59");
    clock.advance(0.002);
    EXPECT_EQ(formatLocalTime(clock.now()), "2024-03-02 00:00:00");
    // 365 days make exactly one calendar year here because the leap day of 2024 is already behind
    // the start date.
    clock.advance(86400.0 * 365);
    EXPECT_EQ(formatLocalTime(clock.now()), "2025-03-02 00:00:00");
}

// Steps that would leave the years 0000 to 9999 stop at the nearest end and return false. 1e12
// seconds is over 31,000 years, so it overshoots either way. NaN and infinity don't move the clock
// at all, and a later ordinary step still works: after infinity, 600 s gives 10:10:00. Landing
// exactly on an end counts as a full move.
TEST(Clock, TheManualClockStopsWhereTheTextFormEnds) {
    struct Case {
        const char* start;
        std::vector<double> steps;
        bool whole;  // every step moved as far as asked
        const char* end;
    } cases[] = {
        {"2026-12-23 10:00:00", {1e12}, false, "9999-12-31 23:59:59"},
        {"2026-12-23 10:00:00", {-1e12}, false, "0000-01-01 00:00:00"},
        {"9999-12-31 23:00:00", {3599, 0.999, 1}, false, "9999-12-31 23:59:59"},
        {"9000-01-01 00:00:00", std::vector<double>(40, 3153600000.0), false, "9999-12-31 23:59:59"},
        {"2026-12-23 10:00:00", {NAN}, false, "2026-12-23 10:00:00"},
        {"2026-12-23 10:00:00", {INFINITY, 600}, false, "2026-12-23 10:10:00"},
        {"9999-12-31 23:00:00", {3599}, true, "9999-12-31 23:59:59"},
        {"0000-01-01 00:00:01", {-1}, true, "0000-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        ManualWallClock clock(*parseLocalTime(c.start));
        bool whole = true;
        // advance must stay on the left of &&. The other way round, the first refused step would
        // make whole false and skip the rest, so the 600 s after infinity would never be applied.
        for (const double s : c.steps) whole = clock.advance(s) && whole;
        const std::string text = formatLocalTime(clock.now());
        EXPECT_EQ(text, c.end) << c.start;
        EXPECT_EQ(whole, c.whole) << c.start;
        // Wherever the clock stops, its text must still be one that parseLocalTime accepts.
        EXPECT_TRUE(parseLocalTime(text).has_value()) << text;
    }
    ManualWallClock stopped(kLatestLocalTime);
    // The refused 1e9 seconds are dropped, not remembered, so one second back from the end shows
    // at once as 58.
    EXPECT_FALSE(stopped.advance(1e9));
    EXPECT_TRUE(stopped.advance(-1));
    EXPECT_EQ(formatLocalTime(stopped.now()), "9999-12-31 23:59:58") << "nothing is owed past the end";
}

// --- random numbers ------------------------------------------------------------------------

TEST(RandomNumbers, SameSeedSameSequenceAndReseedStartsOver) {
    Random a(42), b(42), c(43);
    std::vector<std::uint32_t> first, second, other;
    for (int i = 0; i < 64; ++i) {
        first.push_back(a.next());
        second.push_back(b.next());
        other.push_back(c.next());
    }
    EXPECT_EQ(first, second);
    // This compares whole sequences, so single values may coincide as long as the two runs differ
    // somewhere.
    EXPECT_NE(first, other);
    // Reseeding must drop all state left from the 64 draws already made; the run then repeats from
    // its first value.
    a.reseed(42);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a.next(), first[static_cast<std::size_t>(i)]) << i;
}

TEST(RandomNumbers, IntegerRangeHoldsItsBoundsAndReachesBothEnds) {
    Random r(9);
    struct Bounds {
        std::int32_t lo, hi;
    };
    // The upper bound is exclusive, so {10, 11} can only give 10. The third pair spans almost all
    // of the 32-bit range, where hi - lo no longer fits in 32 bits. Its minimum is written as a
    // subtraction because 2147483648 doesn't fit an int literal.
    for (const Bounds b : {Bounds{0, 3}, Bounds{-5, 5}, Bounds{-2147483647 - 1, 2147483647}, Bounds{10, 11}}) {
        std::set<std::int32_t> seen;
        for (int i = 0; i < 4000; ++i) {
            const std::int32_t v = r.range(b.lo, b.hi);
            ASSERT_GE(v, b.lo);
            ASSERT_LT(v, b.hi);
            seen.insert(v);
        }
        // The width is computed in 64 bits to avoid overflow on the widest pair. Full coverage is
        // asked only of ranges up to 10 values, where 4000 draws make a missed value very
        // unlikely; the fixed seed keeps the result repeatable.
        if (static_cast<std::int64_t>(b.hi) - b.lo <= 10) {
            EXPECT_EQ(*seen.begin(), b.lo);
            EXPECT_EQ(*seen.rbegin(), b.hi - 1);
            EXPECT_EQ(seen.size(), static_cast<std::size_t>(b.hi - b.lo));
        }
    }
    EXPECT_EQ(r.range(4, 4), 4) << "an empty range gives its minimum";
    // A reversed range is treated like an empty one and gives its first argument.
    EXPECT_EQ(r.range(4, -4), 4);
}

TEST(RandomNumbers, FloatRangeHoldsItsBoundsAndSpreadsOverIt) {
    Random r(5);
    // The extremes start swapped, so the first draw already pulls both towards real values.
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.range(-0.1f, 0.3f);
        ASSERT_GE(v, -0.1f);
        // Unlike the integer range, the float range may return its upper bound.
        ASSERT_LE(v, 0.3f);
        const float u = r.value01();
        ASSERT_GE(u, 0.f);
        ASSERT_LE(u, 1.f);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    // With 20000 even draws, the chance that none falls below 0.001 is about e^-20, so a failure
    // points to a poor spread and not to bad luck.
    EXPECT_LT(lo, 0.001f);
    EXPECT_GT(hi, 0.999f);
    EXPECT_EQ(r.range(2.f, 2.f), 2.f);
}

class EngineRandom : public EngineFixture {};

TEST_F(EngineRandom, IsSeededFromItsServices) {
    Random expected(7);  // the fixture's seed
    // Two draws in step show that the seed was passed on, and also that nothing else had drawn
    // from the engine's generator before the test.
    EXPECT_EQ(engine().random().next(), expected.next());
    EXPECT_EQ(engine().random().next(), expected.next());
}

// --- rotations -------------------------------------------------------------------------------

// The same rotation: q and -q both count.
void expectSameRotation(Quat a, Quat b) {
    // For unit quaternions the dot product is the cosine of half the angle between the rotations.
    // Taking its absolute value lets q and -q match, and a tolerance of 1e-5 still admits about
    // half a degree.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::abs(dot), 1.f, 1e-5f);
}

// Input angles paired with the angles expected back. They differ where an input is negative: -30
// comes back as 330.
struct EulerCase {
    Vec3 degrees;
    Vec3 shown;  // as toEulerDegrees writes them, 0..360
};

class EulerRoundTrip : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerRoundTrip, AnglesComeBackAsTheSameRotation) {
    const Quat q = Quat::fromEulerDegrees(GetParam().degrees);
    const Vec3 back = q.toEulerDegrees();
    EXPECT_TRUE(near(back, GetParam().shown, 1e-3f));
    // The angles are also turned back into a rotation, since matching numbers alone would not show
    // that both directions use the same axis order.
    expectSameRotation(Quat::fromEulerDegrees(back), q);
}

// With x at 90 or -90 degrees, y and z turn about the same axis and many pairs describe one
// rotation. The cases expect the whole turn to be given to y, with z at 0.
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(EulerCase{{-90, 0, 0}, {270, 0, 0}}, EulerCase{{10, 20, 30}, {10, 20, 30}},
                                           EulerCase{{0, 0, 0}, {0, 0, 0}}, EulerCase{{0, 90, 0}, {0, 90, 0}},
                                           EulerCase{{45, -30, 60}, {45, 330, 60}},
                                           EulerCase{{-30, 170, -100}, {330, 170, 260}},
                                           EulerCase{{90, 40, 0}, {90, 40, 0}}));

TEST(Rotation, AxesAndTheOrderZThenXThenY) {
    // Each quarter turn takes one axis to the next: z takes x to y, x takes y to z, and y takes z
    // to x. A flipped sign in any axis would fail here.
    EXPECT_TRUE(near(Quat::fromEulerDegrees({0, 0, 90}).rotate({1, 0, 0}), {0, 1, 0}));
    EXPECT_TRUE(near(Quat::fromEulerDegrees({90, 0, 0}).rotate({0, 1, 0}), {0, 0, 1}));
    EXPECT_TRUE(near(Quat::fromEulerDegrees({0, 90, 0}).rotate({0, 0, 1}), {1, 0, 0}));
    // (x, y, z) is Ry * Rx * Rz: z first, y last.
    const Quat combined = Quat::fromEulerDegrees({90, 90, 0});
    // This tells the orders apart: x first takes (0, 0, 1) to (0, -1, 0), which the y turn leaves
    // alone. With y first the result would be (1, 0, 0).
    EXPECT_TRUE(near(combined.rotate({0, 0, 1}), {0, -1, 0}));
    // In a product the right factor acts first, so the x turn stands on the right.
    expectSameRotation(combined, Quat::fromEulerDegrees({0, 90, 0}) * Quat::fromEulerDegrees({90, 0, 0}));
    EXPECT_TRUE(near(combined.conjugate().rotate(combined.rotate({0.3f, -2, 5})), {0.3f, -2, 5}));
}

// --- transforms ---------------------------------------------------------------------------------

class Transforms : public EngineFixture {};

TEST_F(Transforms, ChildPoseFollowsItsParentsPositionRotationAndScale) {
    GameObject& parent = world().createObject("parent");
    parent.transform().localPosition = {10, 0, 0};
    parent.transform().localRotation = Quat::fromEulerDegrees({0, 0, 90});
    parent.transform().localScale = {2, 2, 2};
    GameObject& child = world().createObject("child", &parent);
    child.transform().localPosition = {1, 0, 0};
    // The local point is scaled, then rotated, then moved: (1, 0, 0) becomes (2, 0, 0), then (0,
    // 2, 0), then (10, 2, 0).
    EXPECT_TRUE(near(child.transform().position(), {10, 2, 0}));
    expectSameRotation(child.transform().rotation(), parent.transform().rotation());
    EXPECT_TRUE(near(child.transform().lossyScale(), {2, 2, 2}));
    EXPECT_TRUE(near(parent.transform().inverseTransformPoint({10, 2, 0}), {1, 0, 0}));

    // Setting a world position works back through the parent: subtracting (10, 0, 0) leaves (0, 0,
    // 4), the z turn doesn't affect it, and dividing by the scale gives (0, 0, 2).
    child.transform().setPosition({10, 0, 4});
    EXPECT_TRUE(near(child.transform().localPosition, {0, 0, 2}));
    // The parent already supplies 90 of the 180 degrees, so 90 remain as the local rotation.
    child.transform().setEulerAngles({0, 0, 180});
    expectSameRotation(child.transform().localRotation, Quat::fromEulerDegrees({0, 0, 90}));
}

TEST_F(Transforms, ReparentingKeepsTheWorldPoseUnlessTold) {
    GameObject& parent = world().createObject("parent");
    parent.transform().localPosition = {5, 5, 0};
    parent.transform().localScale = {2, 1, 1};
    GameObject& a = world().createObject("a");
    a.transform().localPosition = {7, 5, 0};
    // By default the world pose is kept and the local one recomputed: (7, 5, 0) minus (5, 5, 0) is
    // (2, 0, 0), and the x scale of 2 halves it to (1, 0, 0). The local scale must shrink as well
    // for the world scale to stay 1.
    a.setParent(&parent);
    EXPECT_TRUE(near(a.transform().position(), {7, 5, 0}));
    EXPECT_TRUE(near(a.transform().localPosition, {1, 0, 0}));
    EXPECT_TRUE(near(a.transform().lossyScale(), {1, 1, 1}));
    EXPECT_EQ(a.path(), "parent/a");
    // An object with a parent must leave the list of roots, or it would be listed in two places.
    EXPECT_EQ(std::count(world().roots().begin(), world().roots().end(), a.id()), 0);

    GameObject& b = world().createObject("b");
    b.transform().localPosition = {1, 0, 0};
    // With false the local pose is kept and the object moves in the world: 1 times 2 plus 5 puts
    // it at x = 7.
    b.setParent(&parent, false);
    EXPECT_TRUE(near(b.transform().position(), {7, 5, 0}));
    a.setParent(nullptr);
    EXPECT_TRUE(near(a.transform().position(), {7, 5, 0}));
    EXPECT_EQ(a.path(), "a");
}

// --- addresses and names -------------------------------------------------------------------------

struct TextCase {
    const char* text;
    bool ok;
};

class WebAddress : public ::testing::TestWithParam<TextCase> {};

TEST_P(WebAddress, OnlyAbsoluteHttpWithoutControlCharacters) {
    EXPECT_EQ(isSafeWebAddress(GetParam().text), GetParam().ok) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebAddress,
                         ::testing::Values(TextCase{"https://example.com/privacy", true},
                                           TextCase{"http://example.com", true}, TextCase{"https://", false},
                                           TextCase{"https:///etc/passwd", false},
                                           TextCase{"file:///etc/passwd", false},
                                           TextCase{"javascript:alert(1)", false},
                                           TextCase{"https://example.com/a b", false},
                                           TextCase{"https://example.com/\n", false}, TextCase{"", false}));

class SceneName : public ::testing::TestWithParam<TextCase> {};

TEST_P(SceneName, LettersDigitsUnderscoreAndDashOnly) {
    EXPECT_EQ(isValidSceneName(GetParam().text), GetParam().ok) << GetParam().text;
}

// The dot and slash are excluded, which rules out paths and file extensions. The last name uses
// allowed characters throughout and fails for its length.
INSTANTIATE_TEST_SUITE_P(Names, SceneName,
                         ::testing::Values(TextCase{"start", true}, TextCase{"level_2-b", true}, TextCase{"", false},
                                           TextCase{"../secret", false}, TextCase{"a/b", false},
                                           TextCase{"a.json", false}, TextCase{"with space", false},
                                           TextCase{"a1234567890123456789012345678901234567890123456789012345678901234",
                                                    false}));

}  // namespace
}  // namespace enginetest

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace enginetest {
namespace {

// --- scene files on disk --------------------------------------------------------------------

class SceneFolder : public ::testing::Test {
protected:
    // Creating the subfolder also creates the folder above it if needed.
    void SetUp() override { std::filesystem::create_directories(dir_ / "sub"); }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and a
    // source built next sees the full text. Writing a name again replaces its old content.
    void write(const std::filesystem::path& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // Must stay declared before dir_: members are initialised in order of declaration, and dir_
    // takes its path from this one.
    testsupport::TestFolder folder_{"velnor-scenes"};
    const std::filesystem::path dir_ = folder_.path();
};

TEST_F(SceneFolder, ReadsNamedScenesInBuildOrder) {
    write("index.json", R"({"scenes": ["start", "login"]})");
    write("start.json", R"({"objects": []})");
    DirectorySceneSource source(dir_);
    EXPECT_TRUE(source.indexError().empty()) << source.indexError();
    EXPECT_EQ(source.buildOrder(), (std::vector<std::string>{"start", "login"}));
    std::string error;
    const auto text = source.read("start", error);
    ASSERT_TRUE(text.has_value()) << error;
    EXPECT_EQ(*text, R"({"objects": []})");
    // "login" is listed in the index but has no file. That doesn't make the index faulty; it shows
    // up when the scene is read, with the file named in the error.
    EXPECT_FALSE(source.read("login", error).has_value());
    EXPECT_NE(error.find("login.json"), std::string::npos) << error;
}

TEST_F(SceneFolder, NamesNeverReachOutsideTheFolder) {
    write("index.json", R"({"scenes": []})");
    write("sub/inner.json", R"({"objects": []})");
    // A real file is placed where "../velnor_outside" points, as with sub/inner.json above. A
    // refusal then comes from the name itself and not from a missing file.
    std::ofstream(dir_.parent_path() / "velnor_outside.json") << "{}";
    DirectorySceneSource source(dir_);
    for (const char* name : {"sub/inner", "../velnor_outside", "..", "/etc/passwd", ""}) {
        std::string error;
        EXPECT_FALSE(source.read(name, error).has_value()) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // This file lies beside the test's own folder, so it is removed separately.
    std::filesystem::remove(dir_.parent_path() / "velnor_outside.json");
}

TEST_F(SceneFolder, BrokenOrMissingIndexIsReported) {
    // No index has been written yet, so this is the missing-file case. Each later step builds a
    // new source to pick up the rewritten index.
    EXPECT_NE(DirectorySceneSource(dir_).indexError().find("index.json"), std::string::npos);
    write("index.json", R"({"scenes": [1, 2]})");
    EXPECT_FALSE(DirectorySceneSource(dir_).indexError().empty());
    write("index.json", R"({"levels": ["start"]})");
    EXPECT_FALSE(DirectorySceneSource(dir_).indexError().empty());
    write("index.json", R"({"scenes": "start"})");
    EXPECT_FALSE(DirectorySceneSource(dir_).indexError().empty()) << "one name is not a list";
    write("index.json", "{\"scenes\":\n [1e400]}");
    EXPECT_NE(DirectorySceneSource(dir_).indexError().find("line 2"), std::string::npos)
        << DirectorySceneSource(dir_).indexError();
    write("index.json", "not json");
    EXPECT_FALSE(DirectorySceneSource(dir_).indexError().empty());
}

TEST_F(SceneFolder, ContainsTellsWhichScenesReadWouldFind) {
    write("index.json", R"({"scenes": []})");
    write("start.json", "not even JSON");  // existence only: loading may still fail
    write("sub/inner.json", R"({"objects": []})");
    // A directory that carries a scene's file name must not count as a scene.
    std::filesystem::create_directories(dir_ / "folder.json");
    DirectorySceneSource source(dir_);
    EXPECT_TRUE(source.contains("start"));
    // This path leads back to the existing start.json, so it can be refused only because of how
    // the name is written.
    const std::string viaParent = "../" + dir_.filename().string() + "/start";
    for (const std::string& name : {std::string("login"), std::string("folder"), std::string("sub/inner"), viaParent,
                                    std::string(), std::string("start.json")})
        EXPECT_FALSE(source.contains(name)) << name;

    MemorySceneSource memory;
    memory.add("level1", "{}");
    EXPECT_TRUE(memory.contains("level1"));
    EXPECT_FALSE(memory.contains("level2"));
}

// --- the headless log -------------------------------------------------------------------------

TEST(StreamLogLines, OneLinePerEntryWithItsLevelAndFrame) {
    // Debug lines and error lines go to separate streams, so two files are needed to see that
    // neither kind lands in the other.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    StreamLog log(out, err);
    log.debug("ready");
    // The frame number holds for the entries that follow; the one before it is written with frame
    // 0.
    log.setFrame(42);
    log.debug("第一行\nsecond");
    log.error("missing object \"gamemanager\"");
    // Rewinds before reading because the log has left the position at the end. It also closes the
    // file, so it can be used once per stream. The character is kept as an int so that EOF stays
    // distinct from every byte.
    auto read = [](std::FILE* f) {
        std::rewind(f);
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
        std::fclose(f);
        return text;
    };
    // A line break inside an entry is written as a backslash and an n, which keeps one entry on
    // one line.
    EXPECT_EQ(read(out), "debug 0: ready\ndebug 42: 第一行\\nsecond\n");
    EXPECT_EQ(read(err), "error 42: missing object \"gamemanager\"\n");
}

// Returns what a new log writes for one error. The log is a temporary that is gone before the file
// is read, yet the file stays open, so closing it is left to this function.
std::string logged(std::string_view text) {
    std::FILE* f = std::tmpfile();
    StreamLog(f, f).error(text);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    std::fclose(f);
    return out;
}

TEST(StreamLogLines, ControlCharactersCannotCutOrOverwriteALine) {
    using namespace std::string_literals;
    // The s suffix matters: it keeps the text's full length, while a plain literal would end at
    // the zero byte.
    EXPECT_EQ(logged("no object \"a\0b\""s), "error 0: no object \"a\\x00b\"\n");
    // Control bytes become \x and two capital hex digits. For the escape sequence, replacing its
    // first byte is enough; "[2J" stays as ordinary text. The tab in the next check passes
    // unchanged.
    EXPECT_EQ(logged("one\rtwo\x1b[2Jthree\x7f"), "error 0: one\\x0Dtwo\\x1B[2Jthree\\x7F\n");
    EXPECT_EQ(logged("a\tb"), "error 0: a\tb\n");
}

TEST(StreamLogLines, AnOverlongEntryIsCutAndSaysHowLongItWas) {
    const std::string huge(kLogLineBytes + 10, 'x');
    const std::string line = logged(huge);
    // The limit applies to the entry's text alone: the level and frame before it and the note
    // after it come on top. The note gives the original length, not the number of bytes cut.
    EXPECT_EQ(line, "error 0: " + std::string(kLogLineBytes, 'x') + "... (" + std::to_string(huge.size()) +
                        " bytes in all)\n");
}

TEST(LogValues, LongValuesAreCutAtACharacterBoundaryWithTheirLength) {
    EXPECT_EQ(logValue("playerbody"), "playerbody");
    const std::string exact(kLogValueBytes, 'n');
    // A value of exactly the limit is left whole; cutting starts one byte later.
    EXPECT_EQ(logValue(exact), exact);
    // 3-byte characters: the cut falls inside one and backs off to its start.
    std::string chinese;
    while (chinese.size() <= kLogValueBytes) chinese += "复";
    const std::string cut = logValue(chinese);
    // Integer division rounds down to whole characters. With a limit of 100, for example, the text
    // would grow to 102 bytes and be cut at 99.
    const std::size_t whole = kLogValueBytes / 3 * 3;
    EXPECT_EQ(cut, chinese.substr(0, whole) + "... (" + std::to_string(chinese.size()) + " bytes in all)");
}

}  // namespace
}  // namespace enginetest
