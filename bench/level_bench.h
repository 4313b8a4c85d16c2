// Per shipped level: a frame against Bullet's own step of the same world
// over the same steps, and the heap allocations of steady frames, drawn and
// not drawn. Allocations are those of the thread that runs the frames.
#pragma once

#include "bench/level_play.h"

#include <string>
#include <vector>

namespace bench {

struct LevelFigures {
    std::string scene, script;
    long frames = 0;  // frames measured (retried plays after the first)
    int plays = 0;
    int unfinishedPlays = 0;  // plays that did not finish the level (there should be none)
    double frameUs = 0;       // per frame
    double bulletUs = 0;      // Bullet's stepSimulation, per frame
    double ratio = 0;         // median over the plays of frame time / Bullet time
    // Per steady frame: every frame of a retried play but its first, which
    // starts the scene's components and is counted on its own (per play).
    double allocations = 0, frees = 0;
    double startFrameAllocations = 0;
    long drawnFrames = 0;
    double drawnAllocations = 0, drawnFrees = 0, drawnUs = 0, drawnStartFrameAllocations = 0;
    long firstPlayAllocations = 0;    // the first play of the session, for the record
    long otherThreadAllocations = 0;  // by the store's and game services' threads during the retried plays
};

// At least `minFrames` measured frames a level, in at least five plays.
std::vector<LevelFigures> measureLevels(const std::vector<LevelScript>& levels, long minFrames, bool drawn);
void printLevels(const std::vector<LevelFigures>& figures);

// The heap allocations of one retried play's steady frames (not drawn).
struct SteadyAllocations {
    long allocations = 0;
    long frames = 0;
};
SteadyAllocations steadyAllocations(const LevelScript& level, bool drawn = false);

// Where steady frames of one level still allocate: the call stacks, most
// frequent first, over one retried play (drawn too when `drawn`).
int printAllocationSites(const LevelScript& level, bool drawn);

}  // namespace bench
