// Runs a program and prints its peak resident memory in kB and its wall time
// in milliseconds ("<kB> <ms> <exit code>"). The benchmark measures through
// this small process because a child's peak counts the memory of the process
// it was spawned from until it starts its program, and the benchmark's own
// is larger than the programs it weighs. --stop-after S sends the program
// SIGTERM after S seconds (a window closes as when asked to).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    int first = 1;
    double stopAfter = 0;
    if (argc > 2 && std::strcmp(argv[1], "--stop-after") == 0) {
        stopAfter = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--stop-after SECONDS] PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execv(argv[first], argv + first);
        _exit(127);
    }
    if (stopAfter > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAfter));
        kill(pid, SIGTERM);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld %.3f %d\n", usage.ru_maxrss, ms, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
    return 0;
}
