// Per shipped level: a frame against Bullet's own step of the same world
// over the same steps, and the heap allocations of steady frames, drawn and
// not drawn.
#pragma once

#include "bench/level_play.h"

#include <string>
#include <vector>

namespace bench {

struct LevelFigures {
    std::string scene, script;
    long frames = 0;          // frames measured (retried plays after the first)
    int plays = 0;
    int unfinishedPlays = 0;  // plays that did not finish the level (there should be none)
    double frameUs = 0;       // per frame
    double bulletUs = 0;      // Bullet's stepSimulation, per frame
    double ratio = 0;         // median over the plays of frame time / Bullet time
    double allocations = 0, frees = 0;  // per frame
    long drawnFrames = 0;
    double drawnAllocations = 0, drawnFrees = 0, drawnUs = 0;
    long firstPlayAllocations = 0;  // the first play of the session, for the record
};

// At least `minFrames` measured frames a level, in at least five plays.
std::vector<LevelFigures> measureLevels(const std::vector<LevelScript>& levels, long minFrames, bool drawn);
void printLevels(const std::vector<LevelFigures>& figures);

// Where steady frames of one level still allocate: the call stacks, most
// frequent first, over one retried play (drawn too when `drawn`).
int printAllocationSites(const LevelScript& level, bool drawn);

}  // namespace bench
