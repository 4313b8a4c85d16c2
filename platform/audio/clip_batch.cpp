#include "platform/audio/clip_batch.h"

#include "platform/audio/clip_synth.h"

#include <system_error>

namespace platform {

namespace {

std::vector<std::vector<std::uint8_t>> makeAll() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::string_view name : clipNames()) out.push_back(toWav(synthesizeClip(name)));
    return out;
}

}  // namespace

ClipBatch::ClipBatch() {
    try {
        worker_ = std::thread([this] {
            wavs_ = makeAll();
            done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No threads here: take() makes them.
    }
}

ClipBatch::~ClipBatch() {
    if (worker_.joinable()) worker_.join();
}

bool ClipBatch::ready() const { return taken_ || !worker_.joinable() || done_.load(std::memory_order_acquire); }

std::vector<std::vector<std::uint8_t>> ClipBatch::take() {
    if (taken_) return {};
    taken_ = true;
    if (worker_.joinable()) {
        worker_.join();
        return std::move(wavs_);
    }
    return makeAll();
}

}  // namespace platform
