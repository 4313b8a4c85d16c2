// Whole processes against bare programs (bench/bare/): the peak memory of a
// headless run of each shipped level and of a window on the busiest one,
// and the start-up of a headless run, each as a ratio in one run.
#pragma once

#include "bench/level_play.h"

#include <string>
#include <vector>

namespace bench {

struct ProcessFigures {
    struct Level {
        std::string scene;
        long peakKb = 0;
    };
    std::vector<Level> headless;  // peak resident memory of a headless run of each level's script
    long bareHeadlessKb = 0;
    std::string windowScene;
    long windowKb = 0, bareWindowKb = 0;      // 0: no window could be opened
    std::string windowNote;                   // why not, or which display
    double startupMs = 0, bareStartupMs = 0;  // median wall time, process start to exit
};

// A display for window runs: the one there is, or a virtual one of Xvfb's
// (closed with this) when there is none and Xvfb is installed.
struct Display {
    std::string name;
    int xvfb = 0;  // its process id
    ~Display();
};
bool openDisplay(Display& d, std::string& note);

ProcessFigures measureProcesses(const std::vector<LevelScript>& levels);
void printProcesses(const ProcessFigures& f);

}  // namespace bench
