// Live heap bytes of the whole process, through every function of the
// malloc family (operator new included, which calls malloc): the most live
// at once since the last reset, for memory budgets of one call.
#pragma once

#include <cstddef>

namespace heapmeter {

std::size_t liveBytes();
// Starts a new peak from what is live now.
void resetPeak();
std::size_t peakBytes();

}  // namespace heapmeter
