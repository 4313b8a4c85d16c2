/*
 * Forks and execs a program, then follows it with one poll loop that ends when the child exits, a
 * write count or deadline is reached, or a stop signal arrives. An inotify descriptor reports the
 * writes and a pidfd reports the exit, so the loop sleeps between events. Each way out of the loop
 * leads to the same ending: reap the child, kill its process group, count the last writes and
 * decode the wait status. The signal flag is shared by all runs and is not cleared, so after a
 * stop signal a later run kills its child on the first pass.
 */
#include "tools/kill_child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace killloop {
namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int) { stopSignal = 1; }

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Counts the writes that the waiting events report to the store's file and
// its WAL (the shared-memory index is mapped, so its writes are never
// reported anyway) and to the two log files.
struct Writes {
    int store = 0;
    int log = 0;
};

// Drains the non-blocking descriptor until a read yields nothing. The watch descriptor tells the
// folders apart, so they must differ: inotify returns the same one for a directory watched twice,
// and log writes would then not be counted.
Writes readWrites(int inotify, int dataWatch, const std::string& outName, const std::string& errName) {
    alignas(inotify_event) char buffer[4096];
    Writes count;
    for (;;) {
        const ssize_t n = ::read(inotify, buffer, sizeof buffer);
        if (n <= 0) return count;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is padded with null bytes up to len, so the view is made from the C string;
            // comparing all len bytes would not match.
            const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
            if (event->mask & IN_MODIFY) {
                if (event->wd == dataWatch) {
                    if (name.starts_with("settings.db") && !name.ends_with("-shm")) ++count.store;
                } else if (name == outName || name == errName) {
                    ++count.log;
                }
            }
            // Events vary in size: a 16-byte header with len 16 puts the next one 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Whether the child has ended, leaving it to be reaped.
bool hasExited(pid_t pid) {
    // With WNOHANG, waitid also returns 0 when nothing has ended, so the zeroed si_pid tells the
    // cases apart. WNOWAIT keeps the status for the waitpid in runChild.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

}  // namespace

void installProcessGuards() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait returns at once
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested() { return stopSignal != 0; }

ChildOutcome runChild(const std::vector<std::string>& argv, const std::filesystem::path& dataDir,
                      const std::filesystem::path& outFile, const std::filesystem::path& errFile, const KillPlan& plan,
                      std::chrono::milliseconds timeLimit) {
    ChildOutcome out;
    Fd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const int dataWatch = inotify.ok() ? ::inotify_add_watch(inotify.get(), dataDir.c_str(), IN_MODIFY) : -1;
    const std::filesystem::path logDir = outFile.parent_path();
    if (dataWatch < 0 || ::inotify_add_watch(inotify.get(), logDir.c_str(), IN_MODIFY) < 0) {
        out.error = systemError("cannot watch " + dataDir.string() + " and " + logDir.string());
        return out;
    }
    const std::string outName = outFile.filename().string(), errName = errFile.filename().string();
    auto countWrites = [&] {
        const Writes w = readWrites(inotify.get(), dataWatch, outName, errName);
        out.storeWrites += w.store;
        out.logWrites += w.log;
    };
    Fd stdoutFd(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    Fd stderrFd(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    Fd stdinFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!stdoutFd.ok() || !stderrFd.ok() || !stdinFd.ok()) {
        out.error = systemError("cannot open the child's log files");
        return out;
    }
    // Built before the fork, since allocating is not async-signal-safe. The pointers refer to the
    // strings in argv, and execv needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t parent = ::getpid();
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        out.error = systemError("fork");
        return out;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after the prctl call. If it died
        // earlier, the child already has another parent and must leave by itself.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(stdinFd.get(), 0);
        ::dup2(stdoutFd.get(), 1);
        ::dup2(stderrFd.get(), 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // True once fork succeeds; a failed exec shows up later as exit code 127.
    out.started = true;
    ::setpgid(pid, pid);  // fails harmlessly once the child has done it itself
    // Where this fails, the loop wakes at least every millisecond and asks hasExited instead.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count(); };
    bool sentKill = false;
    auto killNow = [&] {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        sentKill = true;
        out.microseconds = elapsed();
    };

    const Clock::time_point hangAt = start + timeLimit;
    const Clock::time_point killAt = plan.when == KillPlan::When::AfterMicroseconds
                                         ? start + std::chrono::microseconds(plan.microseconds)
                                         : Clock::time_point::max();
    for (;;) {
        if (stopRequested()) {
            out.interrupted = true;
            killNow();
            break;
        }
        const Clock::time_point now = Clock::now();
        // Tested before the time limit, so a planned kill that is due together with it does not
        // count as a hang.
        if (now >= killAt) {
            killNow();
            break;
        }
        if (now >= hangAt) {
            out.hung = true;
            killNow();
            break;
        }
        auto wait = std::min(killAt, hangAt) - now;
        if (!pidfd.ok()) wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(1));
        // For example, 1.5 s is 1500000000 ns, which gives 1 second and 500000000 ns.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
        const int ready = ::ppoll(fds, pidfd.ok() ? 2 : 1, &timeout, nullptr);
        // EINTR is no error here: the next pass looks at the stop flag.
        if (ready < 0 && errno != EINTR) {
            out.error = systemError("waiting for the child");
            killNow();
            break;
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            countWrites();
            // One read can bring several events, so the count may jump past the target, say from 2
            // to 5 with writes at 3; hence >= and not ==.
            const bool due = (plan.when == KillPlan::When::AfterStoreWrites && out.storeWrites >= plan.writes) ||
                             (plan.when == KillPlan::When::AfterLogWrites && out.logWrites >= plan.writes);
            if (due) {
                const Clock::time_point until = Clock::now() + std::chrono::microseconds(plan.spinMicroseconds);
                // Spins because a sleep could overshoot a delay of a few microseconds.
                while (Clock::now() < until) {}
                killNow();
                break;
            }
        }
        if (pidfd.ok() ? ready > 0 && (fds[1].revents & POLLIN) : hasExited(pid)) {
            out.microseconds = elapsed();
            break;
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Whatever the child started dies with it; as the subreaper this process
    // then reaps it.
    ::kill(-pid, SIGKILL);
    // Takes any ended child of this process, so callers must not wait for children of their own.
    // One still dying is left for a later run.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
    // Picks up events queued since the last read, so the totals can exceed the planned number of
    // writes.
    countWrites();
    if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    // The child may exit just before the signal reaches it: sentKill is then true but signal stays
    // 0, and the run counts as ended by itself.
    out.killed = sentKill && out.signal == SIGKILL;
    return out;
}

}  // namespace killloop
