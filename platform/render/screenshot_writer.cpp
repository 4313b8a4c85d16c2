/*
 * Copies pixels into jobs on the caller's thread and encodes them to PNG on one worker thread.
 * save() opens the file, fills a job and queues it; run() takes jobs in order, hands each to
 * writeOne() and returns its pixel buffer for reuse. The queue, spare buffers, failure list and
 * busy count are shared under one mutex, which is released while a picture is encoded.
 */
#include "platform/render/screenshot_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>

namespace platform {

ScreenshotWriter::~ScreenshotWriter() {
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // stop_ is set under the lock before this wake, so the worker either sees it in its wait
    // condition or is woken to look again.
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

bool ScreenshotWriter::save(const SDL_Surface& surface, const std::string& path, std::string& error) {
    // A blue mask of 0xff puts blue in the lowest byte, which is first in memory on a
    // little-endian machine: the BGRA order the other save() takes.
    if (surface.format->BytesPerPixel != 4 || surface.format->Bmask != 0x000000ffu) {
        error = "cannot write " + path + ": the picture is not 32-bit XRGB";
        return false;
    }
    return save(surface.pixels, surface.w, surface.h, surface.pitch, surface.format->Amask != 0, path, error);
}

bool ScreenshotWriter::save(const void* pixels, int width, int height, int pitch, bool alpha, const std::string& path,
                            std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    Job job;
    job.file = file;
    job.path = path;
    job.width = width;
    job.height = height;
    job.alpha = alpha;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            job.pixels = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    job.pixels.resize(row * static_cast<std::size_t>(height));
    // Rows are copied one by one because pitch may exceed width * 4; the job holds them without
    // padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(job.pixels.data() + row * static_cast<std::size_t>(y),
                    static_cast<const std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(pitch) * y, row);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
        if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return true;
}

void ScreenshotWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Raised under the same lock as the pop, so finish() cannot see an empty queue and no busy
        // job while this one is still being written.
        ++busy_;
        lock.unlock();
        std::string error;
        const bool ok = writeOne(job, error);
        lock.lock();
        // Recorded before busy_ drops, so the collect() inside finish() reports this failure too.
        if (!ok) failures_.push_back(error);
        spare_.push_back(std::move(job.pixels));
        --busy_;
        done_.notify_all();
    }
}

bool ScreenshotWriter::writeOne(Job& job, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(job.width);
    image.height = static_cast<png_uint_32>(job.height);
    const int row = job.width * 4;
    if (!job.alpha) {
        // Opaque: the unused fourth byte is dropped, in place.
        std::uint8_t* p = job.pixels.data();
        // Going forwards is safe for the source bytes since `to` never passes `from`: the third
        // pixel moves from offset 8 to 6, after the first two were read.
        for (std::size_t from = 0, to = 0; from < job.pixels.size(); from += 4, to += 3) {
            p[to] = p[from];
            p[to + 1] = p[from + 1];
            p[to + 2] = p[from + 2];
        }
    }
    image.format = job.alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const bool written =
        png_image_write_to_stdio(&image, job.file, 0, job.pixels.data(), job.alpha ? row : job.width * 3, nullptr) != 0;
    const bool closed = std::fclose(job.file) == 0;
    if (written && closed) return true;
    error = "cannot write " + job.path + ": " + (written ? std::string(std::strerror(errno)) : image.message);
    png_image_free(&image);
    return false;
}

void ScreenshotWriter::collect() {
    std::vector<std::string> failures;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapped out so that logging runs without the lock and each failure is reported once.
        failures.swap(failures_);
    }
    for (const std::string& f : failures) log_.error("screenshot: " + f);
}

void ScreenshotWriter::finish() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    }
    collect();
}

}  // namespace platform
