// The velnor executable as players' tools and CI use it: the headless runner,
// its input scripts and the store commands.
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// The code stays -1 when the pipe cannot be opened or when the shell itself ends on a signal, so
// it never equals the 0 or 2 that the tests expect.
struct Result {
    int code = -1;
    std::string out;  // standard output and standard error together
};

// The command goes through a shell, so a value with a space in it needs its own quotes inside
// `args`, as the --clock values have. A run stopped by the time limit gives the exit code of
// timeout, 124, with the output up to that point in `out`.
Result run(const std::string& args) {
    Result r;
    // A run that never ends fails the test instead of outliving it.
    const std::string cmd = "timeout 30 " + std::string(VELNOR_BINARY) + " " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    // A line longer than 4095 characters arrives in several pieces; appending them puts it
    // together again.
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
    // The output has to be read to its end before this: pclose closes the pipe and waits, and a
    // child still writing would then fail.
    const int status = pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs velnor with `args` (no shell) and gives its exit code and the most
// memory it held at once, in kilobytes.
struct Peak {
    int code = -1;
    long maxRssKb = -1;
};
// The process waited for is velnor itself, with neither shell nor timeout in between, so the
// figures are its own. That also means no time limit applies here. `args` is a copy because the
// program path is put in front of it.
Peak runMeasured(std::vector<std::string> args) {
    args.insert(args.begin(), VELNOR_BINARY);
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not grow or change from here
    // until the spawn. The null pointer added after them marks the end of the list.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    Peak p;
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, so 0 is success. On failure
    // both fields of the result stay -1.
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // The memory figure is filled in only after a normal exit; a run killed by a signal leaves
        // -1 in both fields. Linux gives ru_maxrss in kilobytes.
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
            p.code = WEXITSTATUS(status);
            p.maxRssKb = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    return p;
}

// GoogleTest builds a new fixture object for each test, so `folder_` is set up anew each time.
class RunnerTest : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is handed to velnor. Writing to a name again replaces the
    // earlier text.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // Only forms the path. Runs in one test that pass the same name work on the same store, and a
    // new name keeps them apart.
    std::string dataDir(const std::string& name) const { return (dir_ / name).string(); }

    // Must stay declared before `dir_`, which is initialised from it; members are initialised in
    // the order of declaration.
    testsupport::TestFolder folder_{"velnor-runner"};
    const fs::path dir_ = folder_.path();
};

const std::string kScript = std::string(VELNOR_TEST_DATA) + "/sandbox_taps.txt";

TEST_F(RunnerTest, SameScriptSeedAndClockGiveTheSameLogAndStore) {
    struct Case {
        const char* scene;
        std::string script;
        const char* seconds;
        const char* expectedInLog;
    } cases[] = {
        {"sandbox", kScript, "5", "playerbody"},
        // A revive, the countdown on real time and a game over: routines,
        // delayed calls, the paused game and an error line all in one log.
        {"game", std::string(VELNOR_TEST_DATA) + "/levels/game_revive_then_game_over.txt", "13", "复活成功"},
    };
    for (const Case& c : cases) {
        std::array<Result, 2> logs, stores;
        // The two runs differ only in their data folder (sandbox0 and sandbox1, say), so neither
        // starts from what the other stored. A log that printed that path would fail the
        // comparison.
        for (int i = 0; i < 2; ++i) {
            const std::string data = dataDir(std::string(c.scene) + std::to_string(i));
            logs[i] = run(std::string("--headless --scene ") + c.scene + " --seconds " + c.seconds +
                          " --seed 7 --clock \"2026-12-23 10:00:00\" --input " + c.script + " --data-dir " + data);
            run("store set --data-dir " + data + " marker int 1");
            stores[i] = run("store dump --data-dir " + data);
        }
        // Two runs that fail alike would also have equal logs, so the exit code and a text that
        // proves the scene played are checked before the comparison.
        ASSERT_EQ(logs[0].code, 0) << logs[0].out;
        EXPECT_NE(logs[0].out.find(c.expectedInLog), std::string::npos) << c.scene << ":\n" << logs[0].out;
        EXPECT_EQ(logs[0].out, logs[1].out) << c.scene;
        EXPECT_EQ(stores[0].out, stores[1].out) << c.scene;
    }
}

TEST_F(RunnerTest, BadScriptLinesNameTheLineAndFail) {
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"0.5 tap\nabc tap\n", ":2: \"abc\" is not a time"},
        {"1 tap\n0.5 tap\n", ":2: times must not decrease"},
        {"# comment\n\n1 jump\n", ":3: unknown event \"jump\""},
        {"1 key enter\n", ":1: unknown key \"enter\""},
        {"1 tap 10\n", ":1: tap takes no arguments or \"x y\""},
        {"1 clock 600\n", ":1: clock takes +SECONDS"},
        {"1 sdk showAdCb\n", ":1: sdk takes an operation name and a message"},
        {"1 ad open\n", ":1: ad takes: close"},
        {"1 exit maybe\n", ":1: exit takes: confirm or cancel"},
        {"1 call playerbody\n", ":1: call takes an object name"},
        {"1e300 tap\n", ":1: \"1e300\" is not a time"},
        {"1 clock +1e12\n", ":1: clock takes +SECONDS"},
    };
    for (const auto& c : cases) {
        const std::string file = write("bad.txt", c.script);
        const Result r = run("--headless --scene sandbox --seconds 1 --data-dir " + dataDir("d") + " --input " + file);
        EXPECT_EQ(r.code, 2) << c.script;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.script << " gave: " << r.out;
    }
}

TEST_F(RunnerTest, AScriptWithCrlfLineEndsPlaysAsTheSameScriptWithout) {
    std::ifstream in(kScript, std::ios::binary);
    std::string crlf;
    // getline drops the "\n", and each line gets "\r\n" back, the last one included even if the
    // script had no line end there.
    for (std::string line; std::getline(in, line);) crlf += line + "\r\n";
    const std::string common = " --headless --scene sandbox --seconds 5 --seed 7 --clock \"2026-12-23 10:00:00\"";
    const Result plain = run(common + " --input " + kScript + " --data-dir " + dataDir("plain"));
    const Result windows = run(common + " --input " + write("crlf.txt", crlf) + " --data-dir " + dataDir("crlf"));
    ASSERT_EQ(plain.code, 0) << plain.out;
    EXPECT_EQ(windows.code, 0) << windows.out;
    EXPECT_EQ(windows.out, plain.out);
}

TEST_F(RunnerTest, ALongScriptCostsLittleMoreMemoryThanItsText) {
    // 2 million taps in 12 MB of text; a list of parsed events would take
    // more than ten times that.
    std::string taps;
    for (int i = 0; i < 2'000'000; ++i) taps += "1 tap\n";
    const std::string longScript = write("long.txt", taps);
    const std::string shortScript = write("short.txt", "1 tap\n");
    auto measure = [&](const std::string& script) {
        return runMeasured(
            {"--headless", "--scene", "sandbox", "--seconds", "0", "--data-dir", dataDir("d"), "--input", script});
    };
    // Subtracting the one-line run takes away what the program and the scene need anyway, leaving
    // the cost of the script. The taps are set for second 1 and the run lasts 0 seconds.
    const Peak small = measure(shortScript);
    const Peak large = measure(longScript);
    // A failed run leaves -1 as its memory figure, which would make the difference below
    // meaningless.
    ASSERT_EQ(small.code, 0);
    ASSERT_EQ(large.code, 0);
    // 2,000,000 lines of 6 bytes are 12,000,000 bytes, or 11,718 kB, so the long run may take up
    // to about 35,000 kB more than the short one.
    const long textKb = static_cast<long>(taps.size() / 1024);
    EXPECT_LT(large.maxRssKb - small.maxRssKb, 3 * textKb)
        << "peak " << large.maxRssKb << " kB with the long script, " << small.maxRssKb << " kB with one line";
}

TEST_F(RunnerTest, BadArgumentsFailWithAMessage) {
    const Result noScene = run("--headless --scene nosuch --seconds 1 --data-dir " + dataDir("d"));
    EXPECT_EQ(noScene.code, 2);
    EXPECT_NE(noScene.out.find("scene \"nosuch\" cannot be loaded"), std::string::npos) << noScene.out;

    const Result badClock = run("--headless --scene sandbox --seconds 1 --clock yesterday --data-dir " + dataDir("d"));
    EXPECT_EQ(badClock.code, 2);
    EXPECT_NE(badClock.out.find("--clock"), std::string::npos) << badClock.out;

    const Result badSeconds = run("--headless --scene sandbox --seconds many --data-dir " + dataDir("d"));
    EXPECT_NE(badSeconds.code, 0);

    // The message differs from the one for "nosuch": that is a possible name with no scene behind
    // it, while a path is refused as a name.
    const Result traversal = run("--headless --scene ../../etc/passwd --seconds 1 --data-dir " + dataDir("d"));
    EXPECT_EQ(traversal.code, 2);
    EXPECT_NE(traversal.out.find("is not a scene name"), std::string::npos) << traversal.out;
}

TEST_F(RunnerTest, RunTimesOutOfRangeFailWithAMessage) {
    // 604800.5 lies just above the limit of seven days. "nan" needs its own entry because it
    // compares false with both bounds, so a test for too small or too large would let it through.
    for (const char* seconds : {"1e18", "1e17", "604800.5", "-1", "nan", "inf"}) {
        const Result r =
            run(std::string("--headless --scene sandbox --seconds ") + seconds + " --data-dir " + dataDir("d"));
        EXPECT_EQ(r.code, 2) << seconds << ": " << r.out;
        EXPECT_NE(r.out.find("--seconds must be a number of seconds from 0 to 604800"), std::string::npos)
            << seconds << ": " << r.out;
    }
    // The lower bound itself is allowed.
    const Result none = run("--headless --scene sandbox --seconds 0 --data-dir " + dataDir("d"));
    EXPECT_EQ(none.code, 0) << none.out;
}

TEST_F(RunnerTest, TheWallClockStopsWhereAStoredTimeStillReadsBack) {
    // One life short, the last given two minutes ago: the level select's
    // countdown gives one when the clock has moved on, and stores the moment.
    const std::string data = dataDir("d");
    ASSERT_EQ(run("store set --data-dir " + data + " life int 1").code, 0);
    ASSERT_EQ(run("store set --data-dir " + data + " lasttime text \"9999-12-31 22:58:00\"").code, 0);
    // The jump is 36,500 days of 86,400 seconds. Starting from 23:00:00 on the last day of 9999 it
    // would lead to a year of five digits, so the clock halts at the last second of that day.
    const std::string script = write("late.txt", "0.5 clock +3153600000\n");
    const std::string clock = " --clock \"9999-12-31 23:00:00\" --data-dir " + data;
    const Result first = run("--headless --scene levelselect --seconds 3 --input " + script + clock);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("late.txt:1: the wall clock stops at 9999-12-31 23:59:59"), std::string::npos)
        << first.out;
    const Result stored = run("store dump --data-dir " + data);
    EXPECT_NE(stored.out.find("\"lasttime\": \"9999-12-31 23:59:59\""), std::string::npos) << stored.out;
    EXPECT_NE(stored.out.find("\"life\": 2"), std::string::npos) << stored.out;

    // This run starts at 23:00:00 again, on a store whose time now lies 59 minutes and 59 seconds
    // ahead. It has to read that time without an error.
    const Result next = run("--headless --scene levelselect --seconds 1" + clock);
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_EQ(next.out.find("is not a time"), std::string::npos) << next.out;
}

TEST_F(RunnerTest, ScriptEventsAimedAtMissingObjectsAreLoggedNotFatal) {
    // Both lines are well formed, unlike those that end a run with code 2. The first names an
    // object that is not there, the second an existing object without such a method.
    const std::string file = write("missing.txt", "0.1 click nobody\n0.2 call playerbody noSuchMethod\n");
    const Result r = run("--headless --scene sandbox --seconds 1 --data-dir " + dataDir("d") + " --input " + file);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(":1: no active object \"nobody\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no method \"noSuchMethod\" on object \"playerbody\""), std::string::npos) << r.out;
}

TEST_F(RunnerTest, StoreSetAndDumpKeepTypes) {
    const std::string data = dataDir("store");
    EXPECT_EQ(run("store set --data-dir " + data + " life int 7").code, 0);
    EXPECT_EQ(run("store set --data-dir " + data + " timecount float 100").code, 0);
    EXPECT_EQ(run("store set --data-dir " + data + " channelId text 2031405701").code, 0);
    // The refused value must leave the earlier one alone: the dump below still has 7.
    EXPECT_EQ(run("store set --data-dir " + data + " life int seven").code, 2);
    EXPECT_NE(run("store set --data-dir " + data + " life bool 1").code, 0);
    const Result dump = run("store dump --data-dir " + data);
    ASSERT_EQ(dump.code, 0) << dump.out;
    // The whole text is compared, so key order counts: channelId comes first although it was set
    // last. The quotes keep a text of digits apart from an integer, and 100.0 shows that the value
    // is a float.
    EXPECT_EQ(dump.out, "{\n  \"channelId\": \"2031405701\",\n  \"life\": 7,\n  \"timecount\": 100.0\n}\n");
}

}  // namespace
