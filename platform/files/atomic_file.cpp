#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string why(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + " (" + std::strerror(error) + ")";
}

// Closes on every path out of the function.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports it: a failed close can be a failed write.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// A name no other writer uses at the same time: this process's id and a
// counter, so two processes (or threads) on one folder never share one.
std::filesystem::path temporaryFor(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()), counter++);
    return std::filesystem::path(file).concat(suffix);
}

int retrying(const std::function<int(int)>& sync, int fd) {
    int r;
    do r = sync ? sync(fd) : ::fsync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

std::string replaceFileAtomically(const std::filesystem::path& file, std::string_view text,
                                  const std::function<int(int fd)>& sync) {
    const std::filesystem::path temp = temporaryFor(file);
    Descriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.get() < 0) return why("could not create", temp, errno);

    const auto fail = [&](const char* what) {
        const int error = errno;
        out.close();
        ::unlink(temp.c_str());
        return why(what, temp, error);
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(out.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("could not write");
        done += static_cast<std::size_t>(n);
    }
    // Without the sync a crash soon after the rename can leave an empty file.
    if (retrying(sync, out.get()) != 0) return fail("could not sync");
    if (out.close() != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return why("could not write", temp, error);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return why("could not replace", file, error);
    }

    // The new name lasts only once the folder is on the disk too.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return why("replaced the file but could not open its folder", folder, errno);
    // EINVAL: a file system that cannot sync folders, so there is nothing to wait for.
    if (retrying(sync, dir.get()) != 0 && errno != EINVAL)
        return why("replaced the file but could not sync its folder", folder, errno);
    return {};
}

}  // namespace platform
