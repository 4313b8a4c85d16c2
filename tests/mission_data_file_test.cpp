// The mission data file against files that .NET's BinaryFormatter wrote:
// each decodes to the JSON it printed, is written back byte for byte, and
// the same holds end to end through `velnor missions dump` and `write`.
#include "progress/mission_data_file.h"
#include "app/mission_commands.h"
#include "support/nrbf_files.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using nrbftest::fixtureBytes;
using nrbftest::fixtureJson;
using progress::DataManager;

// Fixtures written by .NET itself test the two directions apart: a mistake made the same way in
// decodeMissions and encodeMissions would survive a plain round trip, but not a comparison with
// outside bytes and JSON.
TEST(MissionDataFile, GoodFixturesDecodeToTheirJsonAndEncodeToTheirBytes) {
    for (const auto& name : nrbftest::kGoodFixtures) {
        SCOPED_TRACE(name);
        const auto bytes = fixtureBytes(name + ".bin");
        ASSERT_FALSE(bytes.empty());
        std::string error;
        const auto missions = progress::decodeMissions(bytes, error);
        // Has to be fatal, since the checks below dereference the result; error then says why
        // decoding failed.
        ASSERT_TRUE(missions) << error;
        EXPECT_EQ(app::missionsJson(*missions), fixtureJson(name + ".json"));
        // Records the file shares stay shared, so even those come back whole,
        // with BinaryFormatter's numbering of objects referred to again.
        EXPECT_EQ(progress::encodeMissions(*missions), bytes);
    }
}

TEST(MissionDataFile, BadFixturesAreRefusedWithAMessage) {
    // Each message is only a part of the expected one, looked up with find. The int-list row stops
    // in the middle of the class name and so leaves the position unchecked.
    const std::pair<const char*, const char*> cases[] = {
        {"wrong-root-string", "record 0x06 (BinaryObjectString) is not one this file may hold at byte 17"},
        {"wrong-root-int-list", "class 'System.Collections.Generic.List`1[[System.Int32, mscorlib"},
        {"truncated", "the file ends inside a list member at byte 553"},
        {"not-nrbf", "not a binary-format stream: it does not start with a header record at byte 0"},
    };
    // The table is kept by hand. Comparing the counts makes a fixture added to kBadFixtures
    // without a row here fail the test.
    ASSERT_EQ(std::size(cases), nrbftest::kBadFixtures.size());
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fixtureJson(std::string(name) + ".json"), "{\"error\": true}");
        std::string error;
        EXPECT_FALSE(progress::decodeMissions(fixtureBytes(std::string(name) + ".bin"), error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(MissionDataFile, ListsBuiltByAddAreStoredAsBinaryFormatterStoresThem) {
    // ten-levels.bin: one mission, levels 1 to 10 with only level 1 open,
    // each list grown by Add.
    DataManager::MissionList missions;
    // A new mission already owns an empty level list, so the loop can add to levelsData without
    // creating it.
    auto mission = std::make_shared<DataManager::MissionData>();
    mission->ID = 1;
    for (int id = 1; id <= 10; ++id)
        mission->levelsData->Add(std::make_shared<DataManager::LevelData>(DataManager::LevelData{id, id != 1}));
    missions.Add(mission);
    // The capacity is stored in the file, so Add has to grow a list as .NET's List does: 4, then
    // 8, then 16 for the ten levels. Storing a capacity of 10 would change the bytes.
    EXPECT_EQ(mission->levelsData->capacity, 16);
    EXPECT_EQ(progress::encodeMissions(missions), fixtureBytes("ten-levels.bin"));

    // two-missions-no-levels.bin: both empty level lists share one array.
    DataManager::MissionList twoEmpty;
    for (int id = 1; id <= 2; ++id) {
        auto m = std::make_shared<DataManager::MissionData>();
        m->ID = id;
        twoEmpty.Add(m);
    }
    EXPECT_EQ(progress::encodeMissions(twoEmpty), fixtureBytes("two-missions-no-levels.bin"));
}

TEST(MissionDataFile, ACapacityBelowTheCountIsNotWritten) {
    DataManager::MissionList missions;
    // Pushing straight into items goes around Add, so the count becomes 1 while the capacity stays
    // behind. The encoder must throw rather than write a list that claims more entries than room.
    missions.items.push_back(nullptr);
    EXPECT_THROW(progress::encodeMissions(missions), std::invalid_argument);
}

TEST(MissionsJson, BadInputIsRefusedNamingThePart) {
    // Each input is meant to trip one rule, and the whole message is compared, including the path
    // to the part. The capacity 0 row, for instance, has a size that matches its one null entry,
    // so only the capacity is at fault, and 2147483648 is one above the largest 32-bit integer.
    const std::pair<const char*, const char*> cases[] = {
        {"[1,2", "the input is not JSON"},
        {"[]", "the root is not an object"},
        {R"({"root":"list","capacity":4,"size":0,"version":0})", "the root has no \"missions\""},
        {R"({"root":"tree","capacity":4,"size":0,"version":0,"missions":[]})", "the root's \"root\" is not \"list\""},
        {R"({"root":"list","capacity":4,"size":0,"version":0,"missions":[],"x":1})",
         "the root has an unknown key \"x\""},
        {R"({"root":"list","capacity":4,"size":1,"version":0,"missions":[]})",
         "the root.size is 1 but missions has 0 entries"},
        {R"({"root":"list","capacity":0,"size":1,"version":0,"missions":[null]})",
         "the root.capacity is less than its size"},
        {R"({"root":"list","capacity":2147483648,"size":0,"version":0,"missions":[]})",
         "the root.capacity is not a 32-bit integer"},
        {R"({"root":"list","capacity":4,"size":0,"version":1.5,"missions":[]})",
         "the root.version is not a 32-bit integer"},
        {R"({"root":"list","capacity":4,"size":1,"version":1,"missions":[{"ID":1,"capacity":null,"size":0,"version":null,"levels":null}]})",
         "the root.missions[0] has no levels but a capacity, size or version"},
        {R"({"root":"list","capacity":4,"size":1,"version":1,"missions":[{"ID":1,"capacity":4,"size":1,"version":1,"levels":[{"ID":1,"isLocked":1}]}]})",
         "the root.missions[0].levels[0].isLocked is not true or false"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(app::parseMissionsJson(text, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
    // The accepted counterpart of the rows above: a mission whose levels are null is valid when
    // its capacity, size and version are null too. The lowest 32-bit version and a negative ID
    // pass as well.
    std::string error;
    const auto negative = app::parseMissionsJson(
        R"({"root":"list","capacity":4,"size":1,"version":-2147483648,"missions":[{"ID":-7,"capacity":null,"size":null,"version":null,"levels":null}]})",
        error);
    ASSERT_TRUE(negative) << error;
    EXPECT_EQ(negative->version, -2147483648);
    EXPECT_EQ(negative->items.at(0)->levelsData, nullptr);
}

// --- the tools, end to end --------------------------------------------------------

struct Result {
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the command did not exit
    // normally, so such a run matches neither the 0 nor the 1 the tests expect.
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the game binary with `args` through a shell (standard input from
// `stdinFile` when given).
Result velnor(const std::string& args, const fs::path& errFile, const std::string& stdinFile = "") {
    // popen hands back standard output alone, so the error text goes to a file and the two can be
    // checked apart.
    std::string cmd = std::string(VELNOR_BINARY) + " " + args + " 2>" + errFile.string();
    if (!stdinFile.empty()) cmd += " <" + stdinFile;
    Result r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    // pclose waits for the command and returns a wait status, from which the exit code must be
    // unpacked. The error file is read only after this, when the command has finished writing it.
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

class MissionTools : public ::testing::Test {
protected:
    // Must stay declared before dir_, which is initialised from it; members are built in order of
    // declaration.
    testsupport::TestFolder folder_{"velnor-missions"};
    const fs::path dir_ = folder_.path();
};

TEST_F(MissionTools, DumpThenWriteGivesTheFileBack) {
    for (const auto& name : nrbftest::kGoodFixtures) {
        SCOPED_TRACE(name);
        const Result dump = velnor("missions dump " + nrbftest::fixturePath(name + ".bin"), dir_ / "err");
        EXPECT_EQ(dump.code, 0) << dump.err;
        // The command ends its output with a newline that the fixture's JSON does not have.
        EXPECT_EQ(dump.out, fixtureJson(name + ".json") + "\n");
        EXPECT_EQ(dump.err, "");

        const fs::path json = dir_ / (name + ".json");
        // The temporary stream closes at the end of this statement, so the JSON is complete on
        // disk before the next command reads it.
        std::ofstream(json) << dump.out;
        const fs::path written = dir_ / (name + ".bin");
        const Result write = velnor("missions write " + written.string(), dir_ / "err", json.string());
        ASSERT_EQ(write.code, 0) << write.err;
        const std::vector<std::uint8_t> bytes = fixtureBytes(name + ".bin");
        std::ifstream in(written, std::ios::binary);
        const std::vector<std::uint8_t> back{std::istreambuf_iterator<char>(in), {}};
        // The JSON spells out each record where it stands and cannot say that two places hold the
        // same one. Decoding straight into memory keeps that, which is why the first test can
        // demand equal bytes for these fixtures too.
        if (nrbftest::sharesARecord(name)) {
            // The shared record comes back as two, and the file says the
            // same otherwise.
            EXPECT_NE(back, bytes);
            EXPECT_EQ(velnor("missions dump " + written.string(), dir_ / "err").out, dump.out);
        } else {
            EXPECT_EQ(back, bytes);
        }
    }
    // A finished write may leave no .tmp file beside its output.
    EXPECT_FALSE(fs::exists(dir_ / "three-missions.bin.tmp"));
}

TEST_F(MissionTools, RefusalsExitNonZeroWithTheReason) {
    for (const auto& name : nrbftest::kBadFixtures) {
        SCOPED_TRACE(name);
        const std::string path = nrbftest::fixturePath(name + ".bin");
        const Result dump = velnor("missions dump " + path, dir_ / "err");
        EXPECT_EQ(dump.code, 1);
        EXPECT_EQ(dump.out, "");
        // With a start position of 0, rfind can match only at the very beginning, so this checks
        // the prefix.
        EXPECT_EQ(dump.err.rfind("velnor: " + path + ": ", 0), 0u) << dump.err;
        EXPECT_NE(dump.err.find(" at byte "), std::string::npos) << dump.err;
    }
    const Result missing = velnor("missions dump " + (dir_ / "none.bin").string(), dir_ / "err");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

    // Capacity, size, version and missions are all absent here; the message expected below names
    // just the first of them.
    std::ofstream(dir_ / "bad.json") << R"({"root":"list"})";
    const Result write =
        velnor("missions write " + (dir_ / "out.bin").string(), dir_ / "err", (dir_ / "bad.json").string());
    EXPECT_EQ(write.code, 1);
    EXPECT_EQ(write.err, "velnor: standard input: the root has no \"capacity\"\n");
    // Refused input must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
}

}  // namespace
