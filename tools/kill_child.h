// Runs the game as a child process and kills it with SIGKILL at a chosen
// moment: a time after the start, or a little after its n-th write to the
// store's files or to its log (seen through inotify on their folders).
//
// The child gets its own process group (killed as a whole), dies with the
// loop (PR_SET_PDEATHSIG), and is always reaped before run() returns; the loop
// is made a subreaper, so anything the child left behind is reaped too.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace killloop {

struct KillPlan {
    enum class When { Never, AfterMicroseconds, AfterStoreWrites, AfterLogWrites };
    When when = When::Never;
    std::int64_t microseconds = 0;      // AfterMicroseconds: counted from the start
    int writes = 0;                     // After...Writes: kill after this many writes...
    std::int64_t spinMicroseconds = 0;  // ... and this much later
};

struct ChildOutcome {
    bool started = false;
    bool killed = false;            // by the loop
    bool hung = false;              // killed because it ran past the time limit
    bool interrupted = false;       // the loop was asked to stop
    int exitCode = -1;              // when it exited by itself
    int signal = 0;                 // when a signal ended it
    std::int64_t microseconds = 0;  // from the start to the kill or the exit
    // Writes seen to the store's files and to the log files (through inotify,
    // which merges writes that follow each other before they are read).
    int storeWrites = 0;
    int logWrites = 0;
    std::string error;  // why it could not be run
};

// Makes this process a subreaper and lets SIGINT and SIGTERM stop the loop
// (run() then kills its child and returns with `interrupted`).
void installProcessGuards();
bool stopRequested();

// Runs `argv` (argv[0] is the program) with standard output and standard error
// written to the two files and standard input from /dev/null. `dataDir` must
// exist: the store's files are watched there.
ChildOutcome runChild(const std::vector<std::string>& argv, const std::filesystem::path& dataDir,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile, const KillPlan& plan,
                      std::chrono::milliseconds timeLimit);

}  // namespace killloop
