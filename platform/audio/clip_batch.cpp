/*
 * Turns a clip book into WAV bytes on a worker thread, or inside take() if none could start. The
 * worker alone writes wavs_ and take() reads it only after joining, so it needs no lock; done_
 * lets ready() look without waiting.
 */
#include "platform/audio/clip_batch.h"

#include "platform/audio/clip_synth.h"

#include <system_error>

namespace platform {

namespace {

std::vector<std::vector<std::uint8_t>> makeAll(const ClipBook& book) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int id = 0; id < book.size(); ++id) out.push_back(toWav(book.make(book.name(id))));
    return out;
}

}  // namespace

ClipBatch::ClipBatch(ClipBook book) : book_(book) {
    try {
        worker_ = std::thread([this] {
            wavs_ = makeAll(book_);
            done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No threads here: take() makes them.
    }
}

// Destroying a joinable std::thread ends the process, and the worker still uses this object's
// members.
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
    return makeAll(book_);
}

}  // namespace platform
