// Writes screenshots as PNG files off the frame path: the frame that asks
// copies the pixels and opens the file (so a folder that cannot be written
// is reported at once, as before); a worker thread encodes and writes them.
// The log says "screenshot written" at the frame that asked, so headless logs
// do not depend on how fast the worker is; a write that fails later is an
// error line at the frame that finds out (collect()), or at finish().
//
// Not thread-safe itself: one caller thread, the worker its own.
#pragma once

#include "platform/core/log.h"

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class ScreenshotWriter {
public:
    explicit ScreenshotWriter(Log& log) : log_(log) {}
    // Waits for every shot asked for (finish()).
    ~ScreenshotWriter();
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // The pixels of `surface` (32 bits a pixel; with its alpha channel when
    // it has one) as `path`. False, with `error` set, when the file cannot
    // be opened or the surface is of another kind; nothing is then written.
    bool save(const SDL_Surface& surface, const std::string& path, std::string& error);
    // The same from pixels already read: BGRA bytes in memory order (SDL's
    // 32-bit XRGB/ARGB on a little-endian machine), `pitch` bytes a row.
    bool save(const void* pixels, int width, int height, int pitch, bool alpha, const std::string& path,
              std::string& error);

    // Error lines for writes that failed since the last call.
    void collect();
    // Waits until every shot asked for is written, then collect().
    void finish();

private:
    struct Job {
        std::FILE* file = nullptr;
        std::string path;
        int width = 0, height = 0;
        bool alpha = false;
        std::vector<std::uint8_t> pixels;  // tightly packed BGRA rows
    };
    void run();
    bool writeOne(Job& job, std::string& error);

    Log& log_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> queue_;
    std::vector<std::vector<std::uint8_t>> spare_;  // pixel buffers back from the worker, for reuse
    std::vector<std::string> failures_;
    int busy_ = 0;  // jobs taken by the worker and not finished
    bool stop_ = false;
    std::thread worker_;  // started with the first shot
};

}  // namespace platform
