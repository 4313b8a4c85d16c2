// Every clip of a clip book as a WAV file in memory, made on a worker thread
// from construction on: synthesising them takes a good part of a second's
// start-up, and nothing needs them before the first frame is on screen.
// Where no thread can start (a browser page built without threads) they are
// made at the first take() instead.
#pragma once

#include "platform/audio/clip_synth.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace platform {

class ClipBatch {
public:
    explicit ClipBatch(ClipBook book);
    ~ClipBatch();  // waits for the worker
    ClipBatch(const ClipBatch&) = delete;
    ClipBatch& operator=(const ClipBatch&) = delete;

    // Whether take() would return at once. Never waits.
    bool ready() const;
    // Every clip in clip id order; waits for the worker if it is still at
    // work. Only once: later calls give nothing.
    std::vector<std::vector<std::uint8_t>> take();

private:
    ClipBook book_;
    std::vector<std::vector<std::uint8_t>> wavs_;
    std::atomic<bool> done_{false};
    bool taken_ = false;
    std::thread worker_;  // last: starts once the rest is built
};

}  // namespace platform
