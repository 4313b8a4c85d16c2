// Making file writes fail for real, and looking at what they leave behind:
// a cap on the size of files this process may write (RLIMIT_FSIZE; writes
// past it fail with EFBIG instead of raising SIGXFSZ), the descriptors the
// process holds, and the names in a folder.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>

namespace enginetest {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        active_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        active_ = active_ && ::setrlimit(RLIMIT_FSIZE, &capped) == 0;
        EXPECT_TRUE(active_) << "could not cap the file size";
    }
    ~FileSizeCap() {
        if (active_) ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
    bool active_ = false;
};

// The descriptors this process has open now.
inline std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The names in a folder, sorted.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

}  // namespace enginetest
