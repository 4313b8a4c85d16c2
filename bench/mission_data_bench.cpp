// Reading the mission data file costs time and memory in proportion to its
// size, whatever its length fields say: large valid files (time per byte and
// peak heap per byte should stay flat as they grow), files whose lengths
// lie, and the most heap any file of a corpus needed (by default the
// fixtures; MISSION_CORPUS=DIR names another, e.g. a fuzzer's).
#include "bench/alloc_counter.h"
#include "platform/nrbf/nrbf_graph.h"
#include "platform/nrbf/nrbf_writer.h"
#include "progress/mission_data_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using progress::DataManager;
using Bytes = std::vector<std::uint8_t>;

Bytes validFile(int missions, int levelsEach) {
    DataManager::MissionList list;
    for (int m = 0; m < missions; ++m) {
        auto mission = std::make_shared<DataManager::MissionData>();
        mission->ID = m;
        for (int l = 1; l <= levelsEach; ++l)
            mission->levelsData->Add(std::make_shared<DataManager::LevelData>(DataManager::LevelData{l, l != 1}));
        list.Add(mission);
    }
    return progress::encodeMissions(list);
}

// Decodes `bytes` once, noting the heap it needed at its most.
std::size_t peakOf(const Bytes& bytes, bool& ok) {
    heapmeter::resetPeak();
    const std::size_t before = heapmeter::liveBytes();
    std::string error;
    ok = progress::decodeMissions(bytes, error) != nullptr;
    return heapmeter::peakBytes() - before;
}

void report(benchmark::State& state, const Bytes& bytes) {
    bool ok = false;
    const std::size_t peak = peakOf(bytes, ok);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetComplexityN(static_cast<std::int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
    state.counters["read"] = ok ? 1 : 0;
}

void BM_ReadValidFile(benchmark::State& state) {
    const Bytes bytes = validFile(static_cast<int>(state.range(0)), 10);
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(progress::decodeMissions(bytes, error));
    }
    report(state, bytes);
}
BENCHMARK(BM_ReadValidFile)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

Bytes le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes str(const std::string& s) {
    Bytes out;
    for (std::size_t n = s.size();; n >>= 7) {
        out.push_back(static_cast<std::uint8_t>(n >= 0x80 ? (n & 0x7F) | 0x80 : n));
        if (n < 0x80) break;
    }
    return out + Bytes(s.begin(), s.end());
}

const Bytes kHeader = Bytes{0} + le32(1) + le32(-1) + le32(1) + le32(0);
const Bytes kLibrary = Bytes{0x0C} + le32(2) + str(progress::kMissionLibrary);

// The root list's class record up to its values.
Bytes rootListRecord(std::int32_t memberCount = 3) {
    const std::string name = platform::nrbf::listTypeName("DataManager+MissionData", progress::kMissionLibrary);
    Bytes out = Bytes{0x04} + le32(1) + str(name) + le32(memberCount);
    return out + str("_items") + str("_size") + str("_version") + Bytes{4, 0, 0} + str("DataManager+MissionData[]") +
           le32(2) + Bytes{8, 8};
}
Bytes missionArray(std::int32_t length) {
    return Bytes{0x07} + le32(3) + Bytes{0} + le32(1) + le32(length) + Bytes{4} + str("DataManager+MissionData") +
           le32(2);
}

// Files whose length fields claim far more than they hold, one whose object
// ids are chosen to collide, and one whose references fan out to one shared
// record many times.
Bytes hostile(int which) {
    switch (which) {
        case 0:  // a class name of 2^31-1 bytes
            return kHeader + kLibrary + Bytes{0x04} + le32(1) + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x07} + Bytes(40, 'x');
        case 1:  // a class of 2^31-1 members
            return kHeader + kLibrary + Bytes{0x04} + le32(1) +
                   str(platform::nrbf::listTypeName("DataManager+MissionData", "x")) + le32(0x7FFFFFFF) +
                   Bytes(40, 'x');
        case 2:  // an array of 2^31-1 elements, cut short
            return kHeader + kLibrary + rootListRecord() + Bytes{0x09} + le32(3) + le32(0) + le32(0) +
                   missionArray(0x7FFFFFFF) + Bytes{0x0A, 0x0A};
        case 3:  // the same array, all of it nulls in one run: read
            return kHeader + kLibrary + rootListRecord() + Bytes{0x09} + le32(3) + le32(0) + le32(0) +
                   missionArray(0x7FFFFFFF) + Bytes{0x0E} + le32(0x7FFFFFFF) + Bytes{0x0B};
        case 4:  // and a list that claims 2^31-1 of those nulls as its entries
            return kHeader + kLibrary + rootListRecord() + Bytes{0x09} + le32(3) + le32(0x7FFFFFFF) + le32(0) +
                   missionArray(0x7FFFFFFF) + Bytes{0x0E} + le32(0x7FFFFFFF) + Bytes{0x0B};
        case 6: {  // 42000 levels whose ids all fall in one bucket of a hash table of 42043
            constexpr std::int32_t n = 42000, spread = 42043;
            Bytes out =
                kHeader + kLibrary + rootListRecord() + Bytes{0x09} + le32(3) + le32(0) + le32(0) + missionArray(0);
            out = out + Bytes{0x05} + le32(spread) + str("DataManager+LevelData") + le32(2) + str("ID") +
                  str("isLocked") + Bytes{0, 0, 8, 1} + le32(2) + le32(1) + Bytes{0};
            for (std::int32_t k = 2; k <= n; ++k)
                out = std::move(out) + (Bytes{0x01} + le32(k * spread) + le32(spread) + le32(k) + Bytes{1});
            return out + Bytes{0x0B};
        }
        default: {  // 200000 references to one mission: read, the mission shared
            constexpr std::int32_t n = 200000;
            Bytes out =
                kHeader + kLibrary + rootListRecord() + Bytes{0x09} + le32(3) + le32(n) + le32(n) + missionArray(n);
            for (std::int32_t i = 0; i < n; ++i) out = std::move(out) + (Bytes{0x09} + le32(4));
            const Bytes mission = Bytes{0x05} + le32(4) + str("DataManager+MissionData") + le32(2) + str("ID") +
                                  str("levelsData") + Bytes{0, 3, 8} +
                                  str(platform::nrbf::listTypeName("DataManager+LevelData", "x")) + le32(2) + le32(1) +
                                  Bytes{0x0A, 0x0B};
            return out + mission;
        }
    }
}

void BM_ReadHostileFile(benchmark::State& state) {
    const Bytes bytes = hostile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(progress::decodeMissions(bytes, error));
    }
    report(state, bytes);
}
BENCHMARK(BM_ReadHostileFile)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The most heap one file of the corpus needed, against its size.
void BM_CorpusPeakHeap(benchmark::State& state) {
    const char* dir = std::getenv("MISSION_CORPUS");
    const std::filesystem::path corpus = dir ? dir : VELNOR_MISSION_CORPUS;
    std::vector<Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t worstPeak = 0, worstSize = 0, maxPeak = 0;
    double worstRatio = 0;
    for (auto _ : state) {
        for (const Bytes& f : files) {
            bool ok = false;
            const std::size_t peak = peakOf(f, ok);
            maxPeak = std::max(maxPeak, peak);
            const double ratio = f.empty() ? 0 : static_cast<double>(peak) / static_cast<double>(f.size());
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worstPeak = peak;
                worstSize = f.size();
            }
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["max_peak_heap_bytes"] = static_cast<double>(maxPeak);
    state.counters["worst_peak_per_byte"] = worstRatio;
    state.counters["worst_file_bytes"] = static_cast<double>(worstSize);
    state.counters["worst_file_peak"] = static_cast<double>(worstPeak);
}
BENCHMARK(BM_CorpusPeakHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
