// Replacing a file whole: the new content, or on any failure the old one;
// never a part, never a leftover temporary file, never a descriptor left open.
#include "platform/files/atomic_file.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace enginetest {
namespace {

namespace fs = std::filesystem;
using platform::replaceFileAtomically;

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file(), std::ios::binary) << "old content\n"; }
    fs::path file() const { return dir / "saved.txt"; }

    testsupport::TestFolder folder{"velnor-atomic"};
    const fs::path dir = folder.path();
};

TEST_F(AtomicFile, TheNewContentReplacesTheFileUnderANewInode) {
    // A second name for the old file: written in place, it would change too.
    fs::create_hard_link(file(), dir / "old-link");
    EXPECT_EQ(replaceFileAtomically(file(), "new content\n"), "");
    EXPECT_EQ(readText(file()), "new content\n");
    EXPECT_EQ(readText(dir / "old-link"), "old content\n");
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"old-link", "saved.txt"}));

    EXPECT_EQ(replaceFileAtomically(dir / "fresh.txt", ""), "") << "a file that did not exist, and empty";
    EXPECT_TRUE(fs::is_regular_file(dir / "fresh.txt"));
    EXPECT_EQ(fs::file_size(dir / "fresh.txt"), 0u);
    const auto perms = fs::status(dir / "fresh.txt").permissions();
    EXPECT_EQ(perms & (fs::perms::owner_read | fs::perms::owner_write), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

// Each step that can fail, made to fail: the message names it, the old file
// is whole, the temporary file is gone and no descriptor stays open.
TEST_F(AtomicFile, AFailureAtAnyStepLeavesTheOldFileAndNoDescriptorOrTemporary) {
    struct Case {
        const char* name;
        int failingSync;  // 1: the file's sync, 2: the folder's; 0: none
        bool targetIsFolder;
        std::size_t sizeCap;  // 0: none
        const char* message;
        const char* after;  // the file's content afterwards
    };
    const Case cases[] = {
        {"the file's sync fails", 1, false, 0, "could not sync ", "old content\n"},
        {"the write fails half-way", 0, false, 5, "could not write ", "old content\n"},
        {"the rename fails", 0, true, 0, "could not replace ", nullptr},
        {"the folder's sync fails after the rename", 2, false, 0, "replaced the file but could not sync its folder ",
         "a much longer new content\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file());
        if (c.targetIsFolder) fs::create_directories(file() / "inside");
        else std::ofstream(file(), std::ios::binary) << "old content\n";
        const std::set<std::string> before = namesIn(dir);
        int syncs = 0;
        const auto sync = [&](int fd) {
            if (++syncs != c.failingSync) return ::fsync(fd);
            errno = EIO;
            return -1;
        };

        const std::size_t descriptors = openDescriptors();
        std::string error;
        {
            std::optional<FileSizeCap> cap;
            if (c.sizeCap) cap.emplace(c.sizeCap);
            error = replaceFileAtomically(file(), "a much longer new content\n", sync);
        }
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_TRUE(error.starts_with(c.message)) << error;
        EXPECT_EQ(namesIn(dir), before);
        if (c.after) EXPECT_EQ(readText(file()), c.after);
        else EXPECT_TRUE(fs::is_directory(file() / "inside"));
    }
}

TEST_F(AtomicFile, AMissingFolderIsAnErrorAndMakesNothing) {
    const std::size_t descriptors = openDescriptors();
    const std::string error = replaceFileAtomically(dir / "missing" / "saved.txt", "x");
    EXPECT_TRUE(error.starts_with("could not create " + (dir / "missing").string())) << error;
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
}  // namespace enginetest
