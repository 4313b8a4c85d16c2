/*
 * Tests whether a path exists and reads whole files into memory through POSIX calls, reporting a
 * failed read as text with the system's reason.
 */
#include "platform/files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

// Reads errno, so call it straight after the failed call.
std::string failure(const char* what, const std::string& path) {
    std::string text = what;
    text.append(" ").append(path).append(": ").append(std::strerror(errno));
    return text;
}

// Opened descriptors are closed on every path out.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    bool close() {
        const int r = ::close(fd);
        fd = -1;
        return r == 0;
    }
};

}  // namespace

// Folders count as existing too, and any stat failure, such as a parent that may not be searched,
// gives false.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path, std::string& error) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) {
        error = failure("cannot open", path);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure("cannot read", path);
            return std::nullopt;
        }
        // Zero marks the end, so an empty file gives an empty vector, not nullopt.
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

}  // namespace platform
