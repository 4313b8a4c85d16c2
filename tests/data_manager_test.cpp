// The mission data store: the creation step's merge of the scene's missions
// with the stored ones, the reset, where the file lives, and every failure
// logged and treated as no stored data. A real engine loads a scene holding
// a DataManager, with the player's data in a fresh folder per test.
#include "progress/data_manager.h"
#include "progress/mission_data_file.h"
#include "progress/register.h"
#include "support/engine_fixture.h"
#include "support/nrbf_files.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using progress::DataManager;
using Levels = std::vector<std::pair<int, bool>>;  // ID, isLocked

// Builds a mission whose levels keep the order given, duplicates included. It adds straight into
// levelsData, so a new MissionData must already own an empty level list.
std::shared_ptr<DataManager::MissionData> mission(int id, const Levels& levels) {
    auto m = std::make_shared<DataManager::MissionData>();
    m->ID = id;
    for (const auto& [level, locked] : levels)
        m->levelsData->Add(std::make_shared<DataManager::LevelData>(DataManager::LevelData{level, locked}));
    return m;
}

// Shares the given missions with the new list instead of copying them, which lets tests compare
// pointers later. Null entries go in as they are.
DataManager::MissionListPtr missions(std::initializer_list<std::shared_ptr<DataManager::MissionData>> list) {
    auto out = std::make_shared<DataManager::MissionList>();
    for (const auto& m : list) out->Add(m);
    return out;
}

// The missions as (ID, levels) for comparisons.
std::vector<std::pair<int, Levels>> shape(const DataManager::MissionListPtr& list) {
    // A null list and an empty one both come out as an empty result, so tests that care about the
    // difference compare the pointer itself. Missions and levels are dereferenced without a check,
    // so lists with null entries must not be passed here.
    std::vector<std::pair<int, Levels>> out;
    if (!list) return out;
    for (const auto& m : list->items) {
        Levels levels;
        for (const auto& l : m->levelsData->items) levels.emplace_back(l->ID, l->isLocked);
        out.emplace_back(m->ID, levels);
    }
    return out;
}

// An application on a given platform with given data folders.
class PlacedApp : public platform::AppServices {
public:
    PlacedApp(platform::RuntimePlatform p, std::string persistent, std::string data)
        : platform_(p), persistent_(std::move(persistent)), data_(std::move(data)) {}
    void quit() override {}
    bool quitRequested() const override { return false; }
    void openUrl(std::string_view) override {}
    platform::RuntimePlatform platform() const override { return platform_; }
    std::string persistentDataPath() const override { return persistent_; }
    std::string dataPath() const override { return data_; }

private:
    platform::RuntimePlatform platform_;
    std::string persistent_, data_;
};

// Each test gets its own folder, log and scene source, while the data under test sits in static
// members of DataManager. A test sets sceneMissionsData, prepares the file if it needs one, and
// then creates the manager, because the merge runs during the scene load.
class MissionStore : public ::testing::Test {
public:
    MissionStore() {
        progress::registerComponents(registry_);
        // The scene text names the component but carries no missions; tests hand those over
        // through the static sceneMissionsData.
        scenes_.add("menu", R"({"objects": [{"name": "data", "components": [{"type": "DataManager"}]}]})");
        // Class-level state outlives scenes and tests: every test starts from none.
        DataManager::sceneMissionsData = nullptr;
        DataManager::fileMissionsData = nullptr;
        DataManager::filterdMissionsData = nullptr;
        DataManager::path.clear();
        // Both flags start as true, so a test that finds them false after the first creation knows
        // the creation step wrote them.
        DataManager::isNullOrEmpty = true;
        DataManager::needsToSaveNewData = true;
    }
    // The engine goes first, while the log, stores, app and registry it was handed still exist.
    ~MissionStore() override { engine_.reset(); }

    // Loads the scene, which creates the DataManager.
    void createDataManager() {
        // A repeated call replaces the engine but leaves DataManager's static members alone, so
        // loops over several cases must set those that matter themselves. The new engine is fully
        // built before the assignment releases the old one.
        engine_ = std::make_unique<Engine>(
            EngineServices{log_, store_, clock_, app_, registry_, scenes_,
                           [this] { return std::make_unique<FakePhysicsWorld>(physics_); }, 1});
        ASSERT_TRUE(engine_->loadSceneNow("menu"));
    }

    // Lets tests call DataManager's static load, save and reset functions directly, with no engine
    // or scene.
    DataManager::Services services() { return {log_, app_}; }
    std::string file() const { return (dir_ / "velnor-data.bin").string(); }
    // Writes the file through the encoder and not through DataManager, so preparing a test adds no
    // log lines and leaves DataManager::path alone. The temporary stream closes at the end of the
    // statement, so the bytes can be read back at once.
    void store(const DataManager::MissionListPtr& list) {
        const auto bytes = progress::encodeMissions(*list);
        std::ofstream(file(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened gives an empty vector, not an error.
    std::vector<std::uint8_t> fileBytes() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Decodes what is on disk now, independent of the lists DataManager holds in memory. A
    // decoding failure is reported with the decoder's message, and the result is then null.
    DataManager::MissionListPtr stored() {
        std::string error;
        auto list = progress::decodeMissions(fileBytes(), error);
        EXPECT_TRUE(list) << error;
        return list;
    }
    // The log without the engine's own line for the scene load.
    std::vector<std::string> lines(bool errors) const {
        // Picks either the errors or the plain lines, in logging order. The two kinds are
        // therefore checked separately, and their order relative to each other is not.
        std::vector<std::string> out;
        for (const auto& e : log_.entries)
            if (e.isError == errors && !(e.text.starts_with("scene \"") && e.text.ends_with("\" loaded")))
                out.push_back(e.text);
        return out;
    }
    // Temporary files of a save, which must never outlive it.
    int temporariesLeft() const {
        int n = 0;
        // Iterating over a missing directory would throw, so a removed folder counts as holding no
        // temporaries. The match is by prefix because the names go on with a varying suffix after
        // ".tmp".
        if (fs::exists(dir_))
            for (const auto& e : fs::directory_iterator(dir_))
                n += e.path().filename().string().starts_with("velnor-data.bin.tmp");
        return n;
    }
    bool logEmpty() const { return lines(false).empty() && lines(true).empty(); }

    testsupport::TestFolder folder_{"velnor-datamanager"};
    // Members are initialised in declaration order: the folder must exist before dir_ takes its
    // path, and dir_ before app_ is built from it.
    const fs::path dir_ = folder_.path();
    MemoryLog log_;
    SettingsStore store_;
    ManualWallClock clock_{LocalSeconds{}};
    PlacedApp app_{platform::RuntimePlatform::LinuxPlayer, dir_.string(), dir_.string()};
    ComponentRegistry registry_;
    MemorySceneSource scenes_;
    PhysicsRecord physics_;
    // Declared after everything it is given, so it is also built last.
    std::unique_ptr<Engine> engine_;
};

TEST_F(MissionStore, WithoutASceneListNoFileIsTouched) {
    // A null list and an empty list must behave alike: the creation step stops before it looks for
    // a file.
    for (const auto& scene : {DataManager::MissionListPtr{}, missions({})}) {
        store(missions({mission(1, {{1, false}})}));
        const auto before = fileBytes();
        // Comparing the bytes alone would miss a rewrite with identical content; the write time
        // catches that.
        const auto written = fs::last_write_time(file());
        DataManager::sceneMissionsData = scene;
        createDataManager();
        EXPECT_FALSE(DataManager::isNullOrEmpty);
        EXPECT_FALSE(DataManager::needsToSaveNewData);
        EXPECT_EQ(DataManager::fileMissionsData, nullptr);
        EXPECT_EQ(DataManager::filterdMissionsData, nullptr);
        // The path is still empty, so the step ended before even working out where the file would
        // be.
        EXPECT_EQ(DataManager::path, "");
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(fs::last_write_time(file()), written);
        EXPECT_TRUE(logEmpty());
        fs::remove(file());
    }
    // The scene list is still the empty one from the last pass and the file is gone. Creation must
    // not produce one.
    createDataManager();
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MissionStore, MergeKeepsStoredLocksReplacesChangedMissionsAndSaves) {
    // The stored order is 2, 9, 1 while the scene order is 1, 2, 5. The merged result has to
    // follow the scene.
    store(missions({mission(2, {{1, false}, {2, false}, {3, true}}), mission(9, {{1, false}}),
                    mission(1, {{1, false}, {2, false}})}));
    // Mission 1 has as many levels as stored (other IDs and locks: the
    // stored ones stay); mission 2 has one level less (the scene's wins);
    // mission 5 is new; the stored mission 9 is no longer in the scene.
    DataManager::sceneMissionsData =
        missions({mission(1, {{7, true}, {8, true}}), mission(2, {{1, false}, {2, true}}), mission(5, {{1, true}})});
    createDataManager();
    const std::vector<std::pair<int, Levels>> merged = {
        {1, {{1, false}, {2, false}}}, {2, {{1, false}, {2, true}}}, {5, {{1, true}}}};
    EXPECT_FALSE(DataManager::isNullOrEmpty);
    EXPECT_TRUE(DataManager::needsToSaveNewData);
    EXPECT_EQ(shape(DataManager::filterdMissionsData), merged);
    // The merge shares mission objects instead of copying them. Mission 1 was stored third, so the
    // first merged entry is the very object at stored index 2, while mission 2 is the scene's own
    // object.
    EXPECT_EQ(DataManager::filterdMissionsData->items[0], DataManager::fileMissionsData->items[2]);
    EXPECT_EQ(DataManager::filterdMissionsData->items[1], DataManager::sceneMissionsData->items[1]);
    EXPECT_EQ(shape(stored()), merged);
    EXPECT_EQ(stored()->version, 3) << "a new list of three";
    EXPECT_EQ(lines(false), (std::vector<std::string>{"Saving Missions Data"}));
    EXPECT_TRUE(lines(true).empty());
    EXPECT_EQ(DataManager::path, file());
}

TEST_F(MissionStore, SameLevelCountsKeepTheStoredMissionsAndTheFile) {
    store(missions({mission(1, {{1, false}, {2, false}}), mission(2, {{1, false}})}));
    const auto before = fileBytes();
    // The order is reversed and the locks differ, but the level counts match: two for mission 1
    // and one for mission 2. The result takes the scene's order with the stored locks. A new order
    // alone is no reason to save, so the file keeps its old order.
    DataManager::sceneMissionsData = missions({mission(2, {{1, true}}), mission(1, {{1, true}, {2, true}})});
    createDataManager();
    EXPECT_FALSE(DataManager::needsToSaveNewData);
    EXPECT_EQ(shape(DataManager::filterdMissionsData),
              (std::vector<std::pair<int, Levels>>{{2, {{1, false}}}, {1, {{1, false}, {2, false}}}}));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(logEmpty());
}

TEST_F(MissionStore, NothingUsableStoredGivesTheSceneListSaved) {
    // Each case prepares the file in its own way and lists the log lines that follow. The
    // preparation receives the fixture as a parameter, so the table's lambdas capture nothing.
    // Errors are compared by their beginning, which leaves the rest of the message free.
    struct Case {
        const char* name;
        std::function<void(MissionStore&)> prepare;
        std::vector<std::string> debug;
        std::string errorStart;  // empty: no error line
    };
    const std::string path = file();
    const std::vector<Case> cases = {
        {"missing file", [](MissionStore&) {}, {path + " is not exists", "Saving Missions Data"}, ""},
        {"empty stored list", [](MissionStore& t) { t.store(missions({})); }, {"Saving Missions Data"}, ""},
        {"not a binary-format file",
         [](MissionStore& t) { fs::copy_file(nrbftest::fixturePath("not-nrbf.bin"), t.file()); },
         {"Saving Missions Data"},
         "Exception : not a binary-format stream: it does not start with a header record at byte 0 (0x0)"},
        {"root that is not a mission list",
         [](MissionStore& t) { fs::copy_file(nrbftest::fixturePath("wrong-root-int-list.bin"), t.file()); },
         {"Saving Missions Data"},
         "Exception : class 'System.Collections.Generic.List`1[[System.Int32, mscorlib"},
        {"cut file",
         [](MissionStore& t) { fs::copy_file(nrbftest::fixturePath("truncated.bin"), t.file()); },
         {"Saving Missions Data"},
         "Exception : the file ends inside a list member at byte 553 (0x229)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.entries.clear();
        // The previous case ended with a saved file. It has to go, because copy_file reports an
        // error when the target exists and the missing-file case needs none there.
        fs::remove(file());
        c.prepare(*this);
        DataManager::sceneMissionsData = missions({mission(4, {{1, false}, {2, true}})});
        createDataManager();
        EXPECT_TRUE(DataManager::isNullOrEmpty);
        // This compares pointers: the scene's list itself becomes the result, not an equal copy.
        EXPECT_EQ(DataManager::filterdMissionsData, DataManager::sceneMissionsData);
        EXPECT_EQ(lines(false), c.debug);
        const auto errors = lines(true);
        if (c.errorStart.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].substr(0, c.errorStart.size()), c.errorStart);
        }
        // Whatever was there before, even an undecodable file, has been replaced by the scene's
        // list, byte for byte as the encoder writes it.
        EXPECT_EQ(fileBytes(), progress::encodeMissions(*DataManager::sceneMissionsData));
    }
}

TEST_F(MissionStore, AFileThatCannotBeReadIsLoggedAndNotReplacedByAFolder) {
    fs::create_directories(file());  // opens, but cannot be read
    DataManager::sceneMissionsData = missions({mission(4, {{1, false}})});
    createDataManager();
    EXPECT_TRUE(DataManager::isNullOrEmpty);
    // One creation gives two errors: the load fails to read, is treated as nothing stored, and so
    // leads to a save, which then fails to replace the folder. Both end in the log and the scene
    // still loads.
    EXPECT_EQ(lines(true), (std::vector<std::string>{"Exception : cannot read " + file() + ": Is a directory",
                                                     "Exception : could not replace " + file() + " (Is a directory)"}));
    EXPECT_EQ(temporariesLeft(), 0);
}

TEST_F(MissionStore, ResetOpensLevelOneOfEveryMission) {
    // Level 1 stands second in mission 3, so a reset that went by position instead of ID would
    // open the wrong level. The null mission and the null level added next check that gaps are
    // stepped over and kept.
    auto withNull = missions({mission(3, {{2, false}, {1, true}, {3, false}}), nullptr, mission(1, {{1, true}})});
    withNull->items[0]->levelsData->Add(nullptr);
    store(withNull);
    DataManager::ResetData(services());
    EXPECT_EQ(lines(false),
              (std::vector<std::string>{"Saving Missions Data", "Game Data has been reset successfully"}));
    const auto after = stored();
    ASSERT_EQ(after->Count(), 3);
    EXPECT_EQ(after->items[1], nullptr);
    const auto& levels = after->items[0]->levelsData->items;
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[3], nullptr);
    // The levels have the IDs 2, 1, 3 and started open, locked, open. After the reset they are
    // locked, open, locked, so the reset also closes levels that were open.
    EXPECT_EQ((std::vector<bool>{levels[0]->isLocked, levels[1]->isLocked, levels[2]->isLocked}),
              (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(after->items[2]->levelsData->items[0]->isLocked);
    // The lists are the stored ones: only the locks changed.
    withNull->items[0]->levelsData->items[0]->isLocked = true;
    withNull->items[0]->levelsData->items[1]->isLocked = false;
    withNull->items[0]->levelsData->items[2]->isLocked = true;
    withNull->items[2]->levelsData->items[0]->isLocked = false;
    // The same lock changes are made by hand to the original list and both are encoded. Equal
    // bytes show that order, null entries and whatever else the encoder writes came through the
    // reset unchanged.
    EXPECT_EQ(fileBytes(), progress::encodeMissions(*withNull));

    log_.entries.clear();
    fs::remove(file());
    // With nothing stored there is nothing to reset: the load's line is logged, neither the saving
    // nor the success line follows, and no file appears.
    DataManager::ResetData(services());
    EXPECT_EQ(lines(false), (std::vector<std::string>{file() + " is not exists"}));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MissionStore, SavesThatCannotHappenAreLoggedAndChangeNothing) {
    DataManager::SaveMissionsDataToFile(services(), nullptr);
    // The saving line is logged before the list is checked, so a null list still gives two lines.
    EXPECT_EQ(lines(false), (std::vector<std::string>{"Saving Missions Data", "Null Data"}));

    log_.entries.clear();
    // Without its folder the save already fails when it creates the temporary file. The system's
    // reason is part of the message, and the name is compared up to ".tmp-" because the rest
    // varies.
    fs::remove_all(dir_);
    const auto list = missions({mission(1, {{1, false}})});
    DataManager::SaveMissionsDataToFile(services(), list);
    ASSERT_EQ(lines(true).size(), 1u);
    EXPECT_EQ(lines(true)[0].rfind("Exception : could not create " + file() + ".tmp-", 0), 0u) << lines(true)[0];
    EXPECT_TRUE(lines(true)[0].ends_with("(No such file or directory)")) << lines(true)[0];
    EXPECT_EQ(shape(list), (std::vector<std::pair<int, Levels>>{{1, {{1, false}}}}));
}

// A save that fails part-way (here: the disk refuses more bytes) must leave
// the stored missions as they were, never a cut or empty file.
TEST_F(MissionStore, ASaveThatFailsPartWayKeepsTheStoredFile) {
    const auto old = missions({mission(1, {{1, false}})});
    store(old);
    const auto before = fileBytes();
    auto big = missions({});
    for (int i = 0; i < 50; ++i) big->Add(mission(i, {{1, false}, {2, true}}));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with "File too large", which the save can then report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The new file may grow 64 bytes past the stored one's size, so writing can begin, but fifty
    // missions do not fit. Only the soft limit is lowered, because a process may raise that again
    // up to its hard limit without privileges.
    small.rlim_cur = before.size() + 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DataManager::SaveMissionsDataToFile(services(), big);
    // The limit and the handler apply to the whole process, so they are restored before the first
    // assertion that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(lines(true).size(), 1u);
    EXPECT_EQ(lines(true)[0].rfind("Exception : could not write " + file() + ".tmp-", 0), 0u) << lines(true)[0];
    EXPECT_TRUE(lines(true)[0].ends_with("(File too large)")) << lines(true)[0];
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(temporariesLeft(), 0);
}

// Android uses the persistent folder and Linux and Windows the data folder. On the iPhone the last
// two parts of the data path are replaced by Documents: ".../ABC/game.app/Data" becomes
// ".../ABC/Documents". An empty data path, or "Data" with too few parts to drop, gives no path at
// all.
TEST_F(MissionStore, TheFileLivesInThePlatformsDataFolder) {
    using P = platform::RuntimePlatform;
    const struct {
        P platform;
        const char* persistent;
        const char* data;
        const char* path;
    } cases[] = {
        {P::Android, "/data/user/0/app/files", "/data/app/base.apk", "/data/user/0/app/files/velnor-data.bin"},
        {P::IPhonePlayer, "/var/x/Library", "/var/mobile/Containers/Bundle/ABC/game.app/Data",
         "/var/mobile/Containers/Bundle/ABC/Documents/velnor-data.bin"},
        {P::LinuxPlayer, "/home/p/.local/share/velnor", "/home/p/.local/share/velnor",
         "/home/p/.local/share/velnor/velnor-data.bin"},
        {P::WindowsPlayer, "C:/p", "C:/game/Data", "C:/game/Data/velnor-data.bin"},
        {P::LinuxPlayer, "/p", "", ""},
        {P::IPhonePlayer, "/p", "Data", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        log_.entries.clear();
        const PlacedApp placed(c.platform, c.persistent, c.data);
        EXPECT_EQ(DataManager::LoadMissionsDataFromFile({log_, placed}), nullptr);
        // The static path is set on each load, also to empty: the case with no data folder follows
        // one that left a full Windows path behind.
        EXPECT_EQ(DataManager::path, c.path);
        const std::string line = *c.path ? std::string(c.path) + " is not exists" : "Null or Empty path";
        EXPECT_EQ(lines(false), (std::vector<std::string>{line}));
    }
    const PlacedApp nowhere(P::LinuxPlayer, "", "");
    log_.entries.clear();
    // A save with no path stops after its two log lines, before any file work.
    DataManager::SaveMissionsDataToFile({log_, nowhere}, missions({}));
    EXPECT_EQ(lines(false), (std::vector<std::string>{"Saving Missions Data", "Null or Empty path"}));
}

TEST(MissionData, FindByIdGivesTheFirstMatchOrNothing) {
    // IDs 3 and 2 occur twice, so the lookups must return the earlier entry. Searching for 4 runs
    // through the whole list and has to step over the null mission on the way.
    const auto list = missions({mission(3, {{2, true}, {1, false}, {2, false}}), nullptr, mission(3, {})});
    EXPECT_EQ(DataManager::FindMissionDataById(3, list), list->items[0]);
    EXPECT_EQ(DataManager::FindMissionDataById(4, list), nullptr);
    EXPECT_EQ(DataManager::FindMissionDataById(3, nullptr), nullptr);
    const auto& m = *list->items[0];
    EXPECT_EQ(m.FindLevelDataById(2), m.levelsData->items[0]);
    EXPECT_EQ(m.FindLevelDataById(1), m.levelsData->items[1]);
    EXPECT_EQ(m.FindLevelDataById(9), nullptr);
}

}  // namespace
}  // namespace enginetest
