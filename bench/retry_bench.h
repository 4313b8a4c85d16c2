// A retry (the level loaded again over itself, as the retry button does)
// against the level's first load in a session, per shipped level.
#pragma once

#include "bench/level_play.h"

#include <string>
#include <vector>

namespace bench {

struct RetryFigures {
    std::string scene;
    double firstLoadUs = 0;       // the first load of the scene in a fresh session
    double retryUs = 0;           // median of the retries
    double retryAllocations = 0;  // heap allocations per retry
    long retries = 0;
};

std::vector<RetryFigures> measureRetries(const std::vector<LevelScript>& levels);
void printRetries(const std::vector<RetryFigures>& figures);

}  // namespace bench
