// Game services kept on disk: sign-in, best scores, highest progress, the
// file they live in, and the writer thread that alone touches it.
#include "platform/desktop/local_game_services.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gamesvctest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::LocalGameServices;
using platform::MemoryLog;

// A path that cannot be opened reads as an empty string, which json::parse then rejects with an
// exception, so a missing file still fails the tests that parse it. Binary mode keeps the bytes
// exact for the raw comparisons.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the text is in place before a
// test constructs the services that load it. The parent folder must already exist, since an output
// stream does not create one.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class LocalGameServicesTest : public ::testing::Test {
protected:
    fs::path file() const { return dir / "game-services.json"; }
    // Keeps the log's order, so a test can compare the exact sequence of messages and also catch
    // an unexpected extra one.
    std::vector<std::string> lines(bool errors) const {
        std::vector<std::string> out;
        for (const auto& e : log.entries)
            if (e.isError == errors) out.push_back(e.text);
        return out;
    }

    // Must stay declared before dir, which is initialised from folder.path(); members are built in
    // declaration order.
    testsupport::TestFolder folder{"velnor-gamesvc"};
    const fs::path dir = folder.path();
    MemoryLog log;
};

TEST_F(LocalGameServicesTest, ReportsBeforeSignInAreDroppedAndNothingIsWritten) {
    {
        // The inner block matters in most tests here: destroying the services finishes any pending
        // write and joins the writer thread, so the log and the file are examined only after that.
        LocalGameServices services(dir, log);
        EXPECT_FALSE(services.signedIn());
        services.reportScore("bestcoins", 50);
        services.reportProgress("pardimquest1", 10);
        EXPECT_EQ(services.bestScore("bestcoins"), std::nullopt);
        EXPECT_EQ(services.progress("pardimquest1"), std::nullopt);
    }
    EXPECT_EQ(lines(false),
              (std::vector<std::string>{R"(game services: score 50 to "bestcoins" not sent: not signed in)",
                                        R"(game services: progress 10 to "pardimquest1" not sent: not signed in)"}));
    EXPECT_TRUE(lines(true).empty());
    EXPECT_FALSE(fs::exists(file())) << "nothing changed, so nothing was written";
}

TEST_F(LocalGameServicesTest, SignedInReportIsSavedIntoAFolderMadeOnDemand) {
    // Neither level exists yet, so the save has to create both folders.
    const fs::path nested = dir / "data" / "velnor";
    {
        LocalGameServices services(nested, log);
        services.reportScore("bestcoins", 50);
        services.signIn();
        EXPECT_TRUE(services.signedIn());
        services.signIn();  // a second sign-in changes nothing
        // 40 is deliberately below the 50 reported before sign-in. Had that 50 been remembered,
        // the best would read 50 here.
        services.reportScore("bestcoins", 40);
        EXPECT_EQ(services.bestScore("bestcoins"), 40) << "the dropped 50 never counted";
    }
    EXPECT_EQ(lines(false),
              (std::vector<std::string>{R"(game services: score 50 to "bestcoins" not sent: not signed in)",
                                        "game services: signed in",
                                        R"(game services: score 40 reported to "bestcoins" (best 40))"}));
    // Parsed values are compared, so key order and spacing in the saved text do not matter.
    EXPECT_EQ(json::parse(readText(nested / "game-services.json")),
              json::parse(R"({"leaderboards":{"bestcoins":40},"achievements":{}})"));

    LocalGameServices again(nested, log);
    EXPECT_FALSE(again.signedIn()) << "signing in is per session";
    EXPECT_EQ(again.bestScore("bestcoins"), 40);
}

TEST_F(LocalGameServicesTest, BestScoreIsKeptAndALowerOneWritesNothing) {
    // Atomic because the hook increments it on the writer thread while the test polls it.
    std::atomic<int> writes{0};
    {
        LocalGameServices services(dir, log, [&] { ++writes; });
        services.signIn();
        services.reportScore("bestcoins", 120);
        // The first write must have begun before the next reports go in. Otherwise 80 and the
        // second 120 could merge with the pending 120, and the count would be 1 even if they were
        // wrongly treated as changes. The deadline turns a writer that never runs into a failure
        // instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (writes.load() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(writes.load(), 1);
        services.reportScore("bestcoins", 80);
        services.reportScore("bestcoins", 120);
        EXPECT_EQ(services.bestScore("bestcoins"), 120);
    }
    EXPECT_EQ(writes.load(), 1) << "neither 80 nor a second 120 is news";

    // Drops the first session's messages so the exact list below covers the second session alone.
    log.entries.clear();
    {
        LocalGameServices services(dir, log);
        EXPECT_EQ(services.bestScore("bestcoins"), 120) << "loaded";
        services.signIn();
        services.reportScore("bestcoins", 150);
        services.reportScore("bestcoins", -5);
        // If a board without a score were treated as holding 0, -7 would lose to it and never be
        // stored.
        services.reportScore("deaths", -7);  // a first score counts whatever it is
    }
    EXPECT_EQ(lines(false), (std::vector<std::string>{"game services: signed in",
                                                      R"(game services: score 150 reported to "bestcoins" (best 150))",
                                                      R"(game services: score -5 reported to "bestcoins" (best 150))",
                                                      R"(game services: score -7 reported to "deaths" (best -7))"}));
    EXPECT_EQ(json::parse(readText(file()))["leaderboards"], json::parse(R"({"bestcoins":150,"deaths":-7})"));
}

TEST_F(LocalGameServicesTest, HighestProgressSurvivesIntoANewInstance) {
    {
        LocalGameServices services(dir, log);
        services.signIn();
        // The peak sits in the middle: 40 is raised to 100, and the later 60 must not lower it.
        for (double p : {40.0, 100.0, 60.0}) services.reportProgress("pardimquest1", p);
        services.reportProgress("climb", 33.5);
        services.reportProgress("over", 150);  // kept as 100
        services.reportProgress("under", -3);  // kept as 0
        // NaN compares false with everything, so limiting to 0..100 by comparison would not catch
        // it, and JSON has no way to write it. It has to be refused before it is stored.
        services.reportProgress("broken", std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(services.progress("pardimquest1"), 100.0);
    }
    EXPECT_TRUE(log.contains(R"(game services: progress 60 reported to "pardimquest1" (highest 100))"));
    EXPECT_TRUE(log.contains(R"(game services: progress 33.5 reported to "climb" (highest 33.5))"));
    // The message shows the raw 150 next to the kept 100, so the limit applies to what is stored
    // and not to what is logged as reported.
    EXPECT_TRUE(log.contains(R"(game services: progress 150 reported to "over" (highest 100))"));
    EXPECT_TRUE(log.contains(R"(game services: progress nan to "broken" not sent: not a number)"));

    LocalGameServices next(dir, log);
    EXPECT_EQ(next.progress("pardimquest1"), 100.0);
    EXPECT_EQ(next.progress("climb"), 33.5);
    EXPECT_EQ(next.progress("over"), 100.0);
    // An entry of 0 differs from no entry: "under" was stored after being raised from -3, while
    // "broken" below was never stored.
    EXPECT_EQ(next.progress("under"), 0.0);
    EXPECT_EQ(next.progress("broken"), std::nullopt);
    EXPECT_TRUE(lines(true).empty());
}

TEST_F(LocalGameServicesTest, LoadsAFileInTheDocumentedShape) {
    // Written by hand and not by the services, so a change to the format that both saving and
    // loading followed would still fail here.
    writeText(file(), R"({"leaderboards":{"bestcoins":120},"achievements":{"pardimquest1":100.0}})");
    LocalGameServices services(dir, log);
    EXPECT_EQ(services.bestScore("bestcoins"), 120);
    EXPECT_EQ(services.progress("pardimquest1"), 100.0);
    EXPECT_TRUE(lines(true).empty());
    // A file that loads stays where it is; only an unreadable one is moved aside.
    EXPECT_TRUE(fs::exists(file()));
}

struct BadFile {
    const char* name;
    const char* text;
};

TEST_F(LocalGameServicesTest, UnreadableFileIsMovedAsideNeverOverwritten) {
    // The first two are not valid JSON. The rest parse but have the wrong shape or type, down to
    // 1.5, which an integer conversion would cut to 1, and 18446744073709551615, which is 2^64 - 1
    // and beyond a signed 64-bit integer.
    const BadFile cases[] = {
        {"not json", "{\"leaderboards\":"},
        {"empty", ""},
        {"not an object", "[1, 2]"},
        {"boards not an object", R"({"leaderboards":[120]})"},
        {"score as text", R"({"leaderboards":{"bestcoins":"lots"}})"},
        {"fractional score", R"({"leaderboards":{"bestcoins":1.5}})"},
        {"score too large", R"({"leaderboards":{"bestcoins":18446744073709551615}})"},
        {"progress not a number", R"({"achievements":{"pardimquest1":true}})"},
    };
    int n = 0;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so files set aside by one case cannot shift the numbering
        // in the next.
        const fs::path sub = dir / std::to_string(n++);
        fs::create_directories(sub);
        const fs::path bad = sub / "game-services.json";
        writeText(bad, c.text);
        // With number 1 taken, the move has to pick 2 and leave the earlier file's contents alone.
        writeText(sub / "game-services.json.corrupt-1", "an earlier bad file");
        log.entries.clear();
        {
            LocalGameServices services(sub, log);
            // Checked straight after construction: loading, and moving the bad file away, happen
            // in the constructor.
            EXPECT_FALSE(fs::exists(bad));
            EXPECT_EQ(readText(sub / "game-services.json.corrupt-2"), c.text);
            EXPECT_EQ(readText(sub / "game-services.json.corrupt-1"), "an earlier bad file");
            const auto errors = lines(true);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("moved it to " + (sub / "game-services.json.corrupt-2").string()),
                      std::string::npos)
                << errors[0];
            EXPECT_EQ(services.bestScore("bestcoins"), std::nullopt) << "starts empty";
            services.signIn();
            services.reportScore("fresh", 1);
        }
        // The original name is free again after the move, so the new save holds only the score
        // reported since.
        EXPECT_EQ(json::parse(readText(bad)), json::parse(R"({"leaderboards":{"fresh":1},"achievements":{}})"));
    }
}

// Holds the writer thread at its next write until released.
struct Gate {
    // Guards the fields below, which the writer thread and the test thread share.
    std::mutex m;
    std::condition_variable cv;
    // Never set back to false, so once released, later writes pass straight through.
    bool open = false;
    int entered = 0;
    std::thread::id thread;

    // Runs on the writer thread as its write hook. It records the entry before waiting, so
    // waitEntered can see that the writer has arrived while it is still held.
    void pass() {
        std::unique_lock<std::mutex> lock(m);
        ++entered;
        thread = std::this_thread::get_id();
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    // Returns false after five seconds without enough entries. The count is tested under the lock,
    // so an entry made before this call is not missed.
    bool waitEntered(int count) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return entered >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

TEST_F(LocalGameServicesTest, CallsReturnBeforeTheWriterThreadWritesAndMergePendingReports) {
    Gate gate;
    {
        LocalGameServices services(dir, log, [&] { gate.pass(); });
        // Declared after the services and so destroyed before them. In the other order their
        // destructor would join a writer still waiting in pass, and the test would hang.
        struct Opener {
            Gate& gate;
            ~Opener() { gate.release(); }  // before the services join their writer, even on a failed assert
        } opener{gate};

        services.signIn();
        services.reportScore("bestcoins", 120);
        EXPECT_FALSE(fs::exists(file())) << "the call did not write";
        // The writer must already be held with 120 before more is reported; otherwise 130 could
        // merge into the first write and the count of two below would not hold.
        ASSERT_TRUE(gate.waitEntered(1));
        EXPECT_NE(gate.thread, std::this_thread::get_id());
        services.reportScore("bestcoins", 130);
        services.reportProgress("pardimquest1", 50);
        EXPECT_FALSE(fs::exists(file())) << "the writer is held, so nobody else wrote";
    }
    EXPECT_EQ(gate.entered, 2) << "the first write, then one for both held reports";
    EXPECT_EQ(json::parse(readText(file())),
              json::parse(R"({"leaderboards":{"bestcoins":130},"achievements":{"pardimquest1":50.0}})"));
    EXPECT_EQ(enginetest::namesIn(dir), std::set<std::string>{"game-services.json"}) << "no temporary file is left";
}

// A write that fails half-way keeps the last whole file and leaves no
// temporary file behind.
TEST_F(LocalGameServicesTest, AWriteThatFailsHalfWayKeepsTheLastWholeFile) {
    const std::string saved = R"({"achievements":{},"leaderboards":{"bestcoins":50}})";
    writeText(file(), saved);
    {
        // Declared before the services so that it is destroyed after them. The other way round,
        // the cap would be lifted before their destructor finished the write, which could then
        // succeed.
        const enginetest::FileSizeCap cap(8);  // less than the file
        LocalGameServices services(dir, log);
        services.signIn();
        services.reportScore("bestcoins", 120);
    }  // the services have written, under the cap, before it goes
    // Raw text is compared, because the old file must be untouched and not merely equivalent.
    EXPECT_EQ(readText(file()), saved);
    EXPECT_EQ(enginetest::namesIn(dir), std::set<std::string>{"game-services.json"});
    const auto errors = lines(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("game services: could not write ")) << errors[0];
}

TEST_F(LocalGameServicesTest, FailedWriteIsLoggedOnTheCallingThread) {
    // A regular file in the middle of the path makes creating the folder fail whatever rights the
    // user running the test has.
    writeText(dir / "blocker", "a file where a folder should be");
    {
        LocalGameServices services(dir / "blocker" / "data", log);
        services.signIn();
        services.reportScore("bestcoins", 120);
        EXPECT_EQ(services.bestScore("bestcoins"), 120) << "kept in memory all the same";
    }
    const auto errors = lines(true);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("game services: could not create ")) << errors[0];
}

// Without a writer thread (a browser): each change is in the file when its
// call returns, on the calling thread, and a failure is logged at once.
TEST_F(LocalGameServicesTest, WritingDuringTheCallSavesBeforeItReturns) {
    // Needs no lock, since in this mode the hook runs on the test's own thread.
    std::vector<std::thread::id> writers;
    {
        LocalGameServices services(
            dir, log, [&] { writers.push_back(std::this_thread::get_id()); }, platform::FileWriting::DuringCall);
        services.signIn();
        services.reportScore("bestcoins", 120);
        // Read while the services are still alive: in this mode the save does not wait for their
        // destructor.
        EXPECT_EQ(json::parse(readText(file())),
                  json::parse(R"({"leaderboards":{"bestcoins":120},"achievements":{}})"));
        services.reportScore("bestcoins", 80);  // not news: no write
        services.reportProgress("pardimquest1", 40);
        EXPECT_EQ(json::parse(readText(file())),
                  json::parse(R"({"leaderboards":{"bestcoins":120},"achievements":{"pardimquest1":40.0}})"));
        EXPECT_EQ(enginetest::namesIn(dir), std::set<std::string>{"game-services.json"});
    }
    // Two entries, for 120 and for progress 40; signing in and the lower 80 add none. Both ids
    // match this thread, so no other thread wrote.
    EXPECT_EQ(writers, (std::vector<std::thread::id>{std::this_thread::get_id(), std::this_thread::get_id()}));
    EXPECT_TRUE(lines(true).empty());

    writeText(dir / "blocker", "a file where a folder should be");
    LocalGameServices blocked(dir / "blocker" / "data", log, {}, platform::FileWriting::DuringCall);
    blocked.signIn();
    blocked.reportScore("bestcoins", 5);
    const auto errors = lines(true);
    ASSERT_EQ(errors.size(), 1u) << "logged before the call returns";
    EXPECT_TRUE(errors[0].starts_with("game services: could not create ")) << errors[0];
    EXPECT_EQ(blocked.bestScore("bestcoins"), 5);
}

}  // namespace
}  // namespace gamesvctest
