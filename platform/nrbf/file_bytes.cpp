/*
 * Reading and replacing whole files with plain POSIX descriptor calls. A failed call is turned
 * into text from errno and handed back through the caller's string. Descriptors sit in a small
 * owner that closes them on early returns; the writing path also closes one by hand, because it
 * needs the result before it may rename.
 */
#include "platform/nrbf/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads errno, so it must run before any clean-up call such as unlink can change it.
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
    // Clears fd even when the close fails, so the destructor does not close the same number again.
    bool close() {
        const int r = ::close(fd);
        fd = -1;
        return r == 0;
    }
};

}  // namespace

bool fileExists(const std::string& path) {
    // Follows symbolic links and succeeds for folders too; any stat failure counts as absent.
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
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure("cannot read", path);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
    std::string temp = path;
    temp += ".tmp";  // beside the file: a rename never crosses file systems
    Fd f{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
    if (f.fd < 0) {
        error = failure("cannot create", temp);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // May take fewer bytes than asked: with 60 of 100 written, the next turn offers 40 from
        // offset 60.
        const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure("cannot write", temp);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name on unwritten contents.
    if (::fsync(f.fd) != 0 || !f.close()) {
        error = failure("cannot flush", temp);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = failure("cannot rename over", path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename lasts only once the folder's entry is on the disk too.
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "a.bin" has an empty parent path.
    if (folder.empty()) folder.assign(1, '.');
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) {
        error = failure("cannot flush the folder of", path);
        return false;
    }
    return true;
}

}  // namespace platform
