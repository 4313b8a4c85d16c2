// The settings store as the velnor executable's store commands and a game
// session meet it on disk: values that cannot be written, damaged files,
// read-only folders.
#include "app/headless_run.h"
#include "platform/core/log.h"
#include "platform/core/settings_store.h"
#include "platform/core/ui_components.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "support/store_files.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using storetest::breakKeyOrder;
using storetest::playedKeys;
using storetest::RawDb;
using storetest::readBytes;
using storetest::snapshot;
using storetest::writeBytes;

struct Result {
    // Stays -1 when the pipe cannot be opened, and run sets it again when the shell did not exit
    // normally, so neither case can be mistaken for an exit code of 0, 1 or 2.
    int code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

class StoreAppTest : public ::testing::Test {
protected:
    // Runs velnor with args; prefix goes before it on the shell line.
    Result run(const std::string& args, const std::string& prefix = "") {
        Result r;
        const fs::path errFile = dir_ / "stderr.txt";
        // Nothing is quoted, so args and prefix may hold several words, and the paths must be free
        // of spaces and shell characters. The shell opens the stderr file itself, so this works
        // even when prefix gives velnor fewer rights than the test has.
        const std::string cmd = prefix + std::string(VELNOR_BINARY) + " " + args + " 2>" + errFile.string();
        FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> buf{};
        while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
        // pclose waits for the command to end, so the stderr file is complete when it is read
        // below.
        const int status = pclose(pipe);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readBytes(errFile);
        fs::remove(errFile);
        return r;
    }
    // Only builds the path and creates nothing, which lets the tests check whether velnor made the
    // folder.
    std::string data(const std::string& name = "data") const { return (dir_ / name).string(); }

    // A store of the played keys, written as the game writes it.
    void storePlayedKeys(const fs::path& file) {
        platform::MemoryLog log;
        // The store is closed when this function returns, so callers may damage or snapshot the
        // file straight afterwards. The log is declared first and so outlives it.
        platform::SettingsStore store(platform::openSqliteStore(file, log));
        // Values count from 1: the first key gets 1 and the last gets playedKeys().size(). The
        // dump checks rely on this.
        for (std::size_t i = 0; i < playedKeys().size(); ++i)
            store.setInt(playedKeys()[i], static_cast<std::int32_t>(i + 1));
    }

    // Must stay above dir_, which is initialised from it; members are initialised in declaration
    // order.
    testsupport::TestFolder folder_{"velnor-store-app"};
    const fs::path dir_ = folder_.path();
};

// As nobody when the tests run as root, so that file modes bind; empty when
// that cannot be done.
std::optional<std::string> unprivileged() {
    // An empty string is a usable prefix, unlike nullopt: the process is not root, so file modes
    // bind already.
    if (geteuid() != 0) return std::string();
    const std::string setpriv = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // A trial run with a harmless command shows whether setpriv exists and is allowed to switch
    // users here.
    if (std::system((setpriv + "true >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
    return setpriv;
}

void makeReadOnly(const fs::path& folder) {
    // This replaces the whole mode, giving 0555. Without write permission nothing can be created,
    // renamed or removed in the folder, SQLite's journal included; the execute bits still let
    // files inside be opened. Those files keep their own modes.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

TEST_F(StoreAppTest, SetRefusesNonFiniteFloatsAndDumpShowsStoredOnesAsStrings) {
    for (const char* text : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "-INFINITY"}) {
        // The "--" ends the options, so that "-nan" and "-inf" arrive as values.
        const Result r = run("store set --data-dir " + data() + " -- volume float " + text);
        // Exit code 2 marks a rejected argument, while a value that was accepted but could not be
        // saved gives 1.
        EXPECT_EQ(r.code, 2) << text;
        EXPECT_EQ(r.err, std::string("velnor: \"") + text + "\" is not a finite number\n") << text;
    }
    EXPECT_FALSE(fs::exists(data())) << "nothing was opened";

    // Besides checking a finite float, this creates the folder and the settings table that the raw
    // INSERT below needs.
    ASSERT_EQ(run("store set --data-dir " + data() + " volume float 1.5").code, 0);
    {
        // SQLite keeps a NaN as NULL, infinities as REAL.
        RawDb raw(fs::path(data()) / "settings.db");
        // 9e999 is beyond the range of a double, so SQLite turns the literal into infinity. The
        // rows are written directly because the set command refuses such values.
        ASSERT_EQ(raw.exec("INSERT INTO settings(key, type, value) VALUES('a.nan', 1, NULL), "
                           "('b.inf', 1, 9e999), ('c.minusInf', 1, -9e999)"),
                  SQLITE_OK);
        // Confirms that the literal really became an infinite REAL, so the dump below is tested on
        // the intended value.
        ASSERT_EQ(raw.row("SELECT typeof(value), value FROM settings WHERE key = 'b.inf'"),
                  (std::vector<std::string>{"real", "Inf"}));
    }
    const Result dump = run("store dump --data-dir " + data());
    ASSERT_EQ(dump.code, 0) << dump.err;
    // JSON has no literal for NaN or infinity, so these come out as strings while 1.5 stays a
    // number.
    EXPECT_EQ(dump.out,
              "{\n  \"a.nan\": \"nan\",\n  \"b.inf\": \"inf\",\n  \"c.minusInf\": \"-inf\",\n  \"volume\": 1.5\n}\n");
    EXPECT_EQ(dump.err, "");
}

TEST_F(StoreAppTest, SetOnAStoreWithABrokenKeyOrderLandsAndDumpShowsIt) {
    const fs::path file = fs::path(data()) / "settings.db";
    storePlayedKeys(file);
    breakKeyOrder(file);
    const Result set = run("store set --data-dir " + data() + " loginName int 999");
    // The damage is reported on stderr, yet the exit code is 0 because the value was saved in the
    // end.
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_NE(set.err.find("moved it to " + file.string() + ".corrupt-1"), std::string::npos) << set.err;
    const Result dump = run("store dump --data-dir " + data());
    ASSERT_EQ(dump.code, 0) << dump.err;
    const auto values = nlohmann::json::parse(dump.out);
    EXPECT_EQ(values.at("loginName"), 999);
    // openId is the last of the played keys, so storePlayedKeys gave it the key count as its
    // value.
    EXPECT_EQ(values.at("openId"), static_cast<int>(playedKeys().size())) << "the other values came along";
    // An unchanged count shows that loginName was replaced, not added a second time beside the old
    // row.
    EXPECT_EQ(values.size(), playedKeys().size());
}

struct NotSavedCase {
    const char* name;
    // Called with a data folder path that does not exist yet; each case puts its own obstacle
    // there before velnor runs.
    std::function<void(const fs::path& dataDir)> make;
    const char* why;  // in the command's message
};

// GoogleTest finds this by its name and prints the case name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const NotSavedCase& c, std::ostream* out) { *out << c.name; }

class NotSavedTest : public StoreAppTest, public ::testing::WithParamInterface<NotSavedCase> {};

TEST_P(NotSavedTest, SetExitsNonZeroWithAMessage) {
    const fs::path dataDir = data();
    GetParam().make(dataDir);
    const Result r = run("store set --data-dir " + dataDir.string() + " life int 3");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("velnor: \"life\" was not saved"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().why), std::string::npos) << r.err;
}

// A store holding life 4 with a trigger of the file's own on top.
std::function<void(const fs::path&)> storeWithTrigger(const std::string& trigger) {
    // The trigger text is captured by value because the function runs in the test body, long after
    // storeWithTrigger has returned.
    return [trigger](const fs::path& dir) {
        fs::create_directories(dir);
        RawDb raw(dir / "settings.db");
        raw.exec("CREATE TABLE settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) WITHOUT ROWID");
        // The row has to exist beforehand: both triggers fire on UPDATE, so inserting a new key
        // would not set them off.
        raw.exec("INSERT INTO settings VALUES('life', 0, 4)");
        raw.exec(trigger);
    };
}

// In the two trigger cases SQLite reports no error. RAISE(IGNORE) silently skips the row, and the
// AFTER trigger puts the old value back, so life goes from 4 to 3 to 4. Only reading the value
// back reveals the loss. The names become part of the test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotSavedTest,
    ::testing::Values(
        NotSavedCase{"DataFolderIsAFile", [](const fs::path& d) { writeBytes(d, "a file"); }, "cannot be written"},
        NotSavedCase{"FolderInPlaceOfTheStore", [](const fs::path& d) { fs::create_directories(d / "settings.db"); },
                     "cannot be written"},
        NotSavedCase{"WriteIgnored",
                     storeWithTrigger("CREATE TRIGGER t BEFORE UPDATE ON settings BEGIN SELECT RAISE(IGNORE); END"),
                     "was not saved\n"},
        NotSavedCase{"WriteUndone",
                     storeWithTrigger("CREATE TRIGGER t AFTER UPDATE ON settings BEGIN "
                                      "UPDATE settings SET value = old.value WHERE key = new.key; END"),
                     "the store reads back int 4, not int 3"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StoreAppTest, DumpChangesNothing) {
    // No folder, and none made.
    Result r = run("store dump --data-dir " + data("missing"));
    // A missing folder counts as an empty store, not as an error.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{}\n");
    EXPECT_FALSE(fs::exists(data("missing")));

    // The default folder is found, not made; set makes it and dump finds it.
    const std::string home = "env -u XDG_DATA_HOME HOME=" + data("home") + " ";
    fs::create_directories(data("home"));
    r = run("store dump", home);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{}\n");
    // The home folder was made by the test, so being empty shows that dump left no .local tree
    // behind.
    EXPECT_TRUE(fs::is_empty(data("home")));
    ASSERT_EQ(run("store set level1 int 1", home).code, 0);
    EXPECT_TRUE(fs::exists(fs::path(data("home")) / ".local/share/velnor/velnor/settings.db"));
    EXPECT_EQ(run("store dump", home).out, "{\n  \"level1\": 1\n}\n");

    // A closed store gains no companions.
    ASSERT_EQ(run("store set --data-dir " + data() + " life int 5").code, 0);
    auto before = snapshot(data());
    r = run("store dump --data-dir " + data());
    EXPECT_EQ(r.out, "{\n  \"life\": 5\n}\n");
    EXPECT_EQ(snapshot(data()), before);

    // A damaged one is read where it lies, and the damage is reported.
    storePlayedKeys(fs::path(data("damaged")) / "settings.db");
    breakKeyOrder(fs::path(data("damaged")) / "settings.db");
    // Taken after the damage is done, so the comparison below covers only what dump does.
    before = snapshot(data("damaged"));
    r = run("store dump --data-dir " + data("damaged"));
    // Unlike set, dump does not repair: it exits with 1 but still prints the values it could read
    // on standard output.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is damaged (integrity_check: row not in PRIMARY KEY order"), std::string::npos) << r.err;
    const auto values = nlohmann::json::parse(r.out);
    EXPECT_EQ(values.size(), playedKeys().size());
    EXPECT_EQ(values.at("mife"), 1);
    EXPECT_EQ(snapshot(data("damaged")), before) << "nothing moved aside";
}

TEST_F(StoreAppTest, AReadOnlyDataFolderIsReadButNotWritten) {
    const auto as = unprivileged();
    // Root passes over permission bits, so the writes expected to fail below would succeed.
    if (!as) GTEST_SKIP() << "running as root without a way to drop privileges, so file modes do not bind";
    const fs::path folder = data();
    {
        platform::MemoryLog log;
        // The block closes the store before the folder becomes read-only and the snapshot is
        // taken.
        platform::SettingsStore store(platform::openSqliteStore(folder / "settings.db", log));
        store.setInt("level0", 1);
        store.setInt("level1", 1);
        store.setInt("Useragree", 1);
    }
    makeReadOnly(folder);
    const auto before = snapshot(folder);

    const Result set = run("store set --data-dir " + folder.string() + " life int 3", *as);
    EXPECT_EQ(set.code, 1) << set.err;
    EXPECT_NE(set.err.find("is read-only"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("velnor: \"life\" was not saved"), std::string::npos) << set.err;
    const Result dump = run("store dump --data-dir " + folder.string(), *as);
    EXPECT_EQ(dump.code, 0) << dump.err;
    // Keys are ordered by byte value, which puts the capital U ahead of the lower-case names.
    EXPECT_EQ(dump.out, "{\n  \"Useragree\": 1,\n  \"level0\": 1,\n  \"level1\": 1\n}\n");

    // A game session plays with the stored progress: level select opens what
    // was unlocked.
    std::string failure;
    // Problems are gathered in the returned string, because an EXPECT that fails in a child
    // process would not count in this one.
    const bool ran = storetest::runInChild(
        [&]() -> std::string {
            platform::MemoryLog log;
            app::RunOptions o;
            o.scene = "levelselect";
            o.dataDir = folder.string();
            o.clock = "2026-12-23 10:00:00";
            o.log = &log;
            std::string error;
            auto game = app::HeadlessRun::open(o, error);
            if (!game) return "the run did not open: " + error;
            game->runUntil(1);
            std::string out;
            auto open = [&](const char* name) {
                const platform::GameObject* b = game->engine().world().findByPath(std::string("Canvas/levels/") + name);
                // A button that is not found counts as closed, so a missing l1 or l2 is reported
                // as locked.
                return b && b->getComponent<platform::Button>()->enabled();
            };
            if (!open("l1") || !open("l2")) out += "the unlocked levels are locked; ";
            if (open("l3")) out += "a level never unlocked is open; ";
            // The fallback 0 differs from the stored 1, so a failed read cannot pass for a good
            // one.
            if (game->session().store().getInt("level1", 0) != 1) out += "level1 was not read; ";
            int storeLines = 0;
            for (const auto& e : log.entries) {
                if (e.isError && e.text.find("settings store") != std::string::npos) {
                    ++storeLines;
                    if (e.text.find("is read-only") == std::string::npos) out += "unexpected: " + e.text + "; ";
                }
            }
            // Exactly one line is expected: none would mean the read-only store went unreported,
            // and more would mean the session repeats the complaint.
            if (storeLines != 1) out += std::to_string(storeLines) + " store error lines; ";
            return out;
        },
        true, failure);
    if (!ran) GTEST_SKIP() << "cannot drop root privileges";
    EXPECT_EQ(failure, "");
    // The snapshot predates the set command, so this covers set, dump and the game session
    // together.
    EXPECT_EQ(snapshot(folder), before);
}

}  // namespace
