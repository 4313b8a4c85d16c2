// The game's window against the bare SDL2 window (bench/bare/bare_window.cpp),
// side by side in one run: the time from starting the process to its first
// present, and the intervals between presents in steady play. Both programs
// write their present times with --frame-times and pace with the same rules.
#pragma once

#include "bench/level_play.h"

#include <string>
#include <vector>

namespace bench {

struct PresentIntervals {
    long count = 0;
    double p50Ms = 0, p99Ms = 0, maxMs = 0;
};

struct WindowFigures {
    std::string note;                         // which display, or why nothing was measured
    std::string scene;                        // where the intervals were measured
    double startupMs = 0, bareStartupMs = 0;  // medians, process start to first present
    int startupRuns = 0;
    PresentIntervals game, bare;
};

WindowFigures measureWindow(const std::vector<LevelScript>& levels);
void printWindow(const WindowFigures& f);

}  // namespace bench
