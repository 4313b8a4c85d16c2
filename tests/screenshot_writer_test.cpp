// Screenshots written by the worker thread: whole files with the frame's
// exact pixels, failures to open at once, failures to write at the next
// collect().
#include "platform/render/screenshot_writer.h"
#include "support/test_folder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::MemoryLog;
using platform::ScreenshotWriter;

class ScreenshotWriterTest : public ::testing::Test {
protected:
    // A picture no two pixels of which are alike, with alpha when asked.
    static SDL_Surface* pattern(bool alpha, int seed) {
        // The caller owns the surface and must free it. The format without alpha still takes four
        // bytes a pixel, so the same copying serves both kinds.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, 37, 23, 32, alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                // The cast wraps at 256. Blue is x * 5, at most 180, so it differs for each
                // column; within a column y * 13 gives 23 different values even after wrapping.
                // Pixel (0, 1) with seed 0 has red 13, green 242 and blue 0.
                const auto v = static_cast<Uint8>(x * 7 + y * 13 + seed);
                const Uint32 p = SDL_MapRGBA(s->format, v, static_cast<Uint8>(255 - v), static_cast<Uint8>(x * 5),
                                             static_cast<Uint8>(alpha ? y * 11 : 255));
                // Rows are found through the pitch, which may be larger than the width times four.
                std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, &p, 4);
            }
        return s;
    }
    // Whether the file holds exactly the picture's colours (and alpha).
    static ::testing::AssertionResult same(const fs::path& file, SDL_Surface* want, bool alpha) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (!loaded) return ::testing::AssertionFailure() << file << ": " << IMG_GetError();
        // The loader picks its own pixel layout from the file, so the picture is converted to the
        // wanted format before it is read four bytes at a time.
        SDL_Surface* got = SDL_ConvertSurfaceFormat(loaded, want->format->format, 0);
        SDL_FreeSurface(loaded);
        auto result = ::testing::AssertionSuccess();
        if (got->w != want->w || got->h != want->h) result = ::testing::AssertionFailure() << "size";
        // Testing the result in both loops stops at the first difference, and keeps a picture of
        // another size from being read past its end.
        for (int y = 0; result && y < want->h; ++y)
            for (int x = 0; result && x < want->w; ++x) {
                Uint8 a[4], b[4];
                Uint32 pa, pb;
                std::memcpy(&pa, static_cast<Uint8*>(want->pixels) + y * want->pitch + x * 4, 4);
                std::memcpy(&pb, static_cast<Uint8*>(got->pixels) + y * got->pitch + x * 4, 4);
                SDL_GetRGBA(pa, want->format, &a[0], &a[1], &a[2], &a[3]);
                SDL_GetRGBA(pb, got->format, &b[0], &b[1], &b[2], &b[3]);
                // For a picture without alpha, only the colours have to match.
                if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || (alpha && a[3] != b[3]))
                    result = ::testing::AssertionFailure() << "pixel " << x << "," << y;
            }
        SDL_FreeSurface(got);
        return result;
    }

    // Must stay above dir_, which is initialised from it: members are built in the order they are
    // declared.
    testsupport::TestFolder folder_{"velnor-shots"};
    const fs::path dir_ = folder_.path();
    // Outlives the writers, which are locals of the tests and hold on to it for their reports.
    MemoryLog log_;
};

TEST_F(ScreenshotWriterTest, WritesEachPictureWholeWithItsPixelsOnceFinished) {
    ScreenshotWriter writer(log_);
    SDL_Surface* pictures[6];
    for (int i = 0; i < 6; ++i) {
        // Odd pictures have alpha, and each has its own seed, so files swapped by the worker would
        // fail the comparison.
        pictures[i] = pattern(i % 2 == 1, i * 31);
        std::string error;
        ASSERT_TRUE(writer.save(*pictures[i], (dir_ / (std::to_string(i) + ".png")).string(), error)) << error;
        // The picture may change at once: the writer works from its own copy.
        SDL_FillRect(pictures[i], nullptr, 0);
        SDL_FreeSurface(pictures[i]);
        // Built again from the same seed, because the surface that was saved has been blanked and
        // freed.
        pictures[i] = pattern(i % 2 == 1, i * 31);
    }
    // Waits for the worker. Reading the files any earlier could find them missing or half written.
    writer.finish();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(same(dir_ / (std::to_string(i) + ".png"), pictures[i], i % 2 == 1)) << i;
        SDL_FreeSurface(pictures[i]);
    }
    EXPECT_TRUE(log_.entries.empty());
}

TEST_F(ScreenshotWriterTest, AFileThatCannotBeOpenedFailsAtOnceAndOneThatCannotBeWrittenLater) {
    ScreenshotWriter writer(log_);
    SDL_Surface* picture = pattern(false, 1);
    std::string error;
    const std::string missing = (dir_ / "no-such-folder" / "shot.png").string();
    EXPECT_FALSE(writer.save(*picture, missing, error));
    // rfind with position 0 matches at the start alone, so this tests a prefix and leaves the
    // system's own reason after the colon open.
    EXPECT_EQ(error.rfind("cannot write " + missing + ": ", 0), 0u) << error;

    // Opens, then runs out of room: known only once the worker wrote it.
    error.clear();
    // On Linux this device opens normally and then refuses each write for lack of space, which
    // separates the two kinds of failure.
    ASSERT_TRUE(writer.save(*picture, "/dev/full", error)) << error;
    writer.finish();
    // finish() has already reported the failure here, before collect() is called.
    ASSERT_EQ(log_.entries.size(), 1u);
    EXPECT_TRUE(log_.entries[0].isError);
    EXPECT_EQ(log_.entries[0].text.rfind("screenshot: cannot write /dev/full: ", 0), 0u) << log_.entries[0].text;
    writer.collect();
    EXPECT_EQ(log_.entries.size(), 1u) << "a failure is told once";
    SDL_FreeSurface(picture);
}

}  // namespace
