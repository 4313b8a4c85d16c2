// The settings store's checkpoint thread. Internal to platform/sqlite.
#pragma once

#include "platform/sqlite/sqlite_store_backend.h"
#include "platform/sqlite/sqlite_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace platform::sqlitestore {

// Runs PASSIVE checkpoints on its own connection, so the game's commits only
// ever append to the WAL. A passive checkpoint takes no lock a writer needs.
class Checkpointer {
public:
    Checkpointer(DbPtr db, const SqliteStoreOptions& options)
        : db_(std::move(db)),
          everyCommits_(std::max<std::uint32_t>(1, options.checkpointEveryCommits)),
          every_(std::max(options.checkpointEvery, std::chrono::milliseconds(1))) {
        thread_ = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Called by the main thread after every commit; takes the lock only once
    // every everyCommits_ commits.
    void committed() {
        if (commits_.fetch_add(1, std::memory_order_relaxed) + 1 != everyCommits_) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due_ = true;
        }
        wake_.notify_one();
    }

    // The thread may not write the log, so its failures wait here.
    std::optional<std::string> takeError() {
        if (!hasError_.load(std::memory_order_acquire)) return std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        hasError_.store(false, std::memory_order_relaxed);
        return std::exchange(error_, std::string());
    }

private:
    void run() {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "store-ckpt");
#endif
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, every_, [this] { return stop_ || due_; });
            if (stop_) break;
            due_ = false;
            if (commits_.exchange(0, std::memory_order_relaxed) == 0) continue;
            lock.unlock();
            const int rc = sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            // Busy only means another connection is checkpointing.
            if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && !hasError_.load(std::memory_order_relaxed)) {
                error_ = describe(rc, db_.get());
                hasError_.store(true, std::memory_order_release);
            }
        }
    }

    DbPtr db_;
    const std::uint32_t everyCommits_;
    const std::chrono::milliseconds every_;
    std::atomic<std::uint32_t> commits_{0};
    std::atomic<bool> hasError_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool due_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace platform::sqlitestore
