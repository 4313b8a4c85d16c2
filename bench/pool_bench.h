// The heap use of the object pool's takes and releases once warm, for the
// benchmark's report (pool_bench.cpp).
#pragma once

struct PoolAllocations {
    long takes = 0;  // and as many releases
    long takeAllocations = 0, takeFrees = 0;
    long releaseAllocations = 0, releaseFrees = 0;
    int missing = 0;  // takes that found no copy (there should be none)

    double per(long count) const { return takes ? static_cast<double>(count) / static_cast<double>(takes) : 0; }
    bool none() const { return takeAllocations == 0 && takeFrees == 0 && releaseAllocations == 0 && releaseFrees == 0; }
};

// `item` is "burst" (no collider) or "dart" (a solid collider).
PoolAllocations poolAllocations(const char* item);
