// A recorded window session comes back, frame for frame, as the events of an
// input script.
#include "app/input_recorder.h"
#include "platform/headless/input_script.h"
#include "support/file_faults.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using Kind = platform::ScriptEvent::Kind;

// Writes one event of each kind the recorder offers, with frames from 1 to beyond 200000, and
// reads the text back at 60 frames per second. Two events on frame 1 also check that order within
// a frame is kept.
TEST(InputRecorder, EveryRecordedEventParsesBackOnItsFrame) {
    app::InputRecorder rec("replay: velnor --headless ...");
    rec.pointerDown(1, 270, 480);
    rec.pointerUp(1, 270, 480);
    rec.pointerDown(59, 12.5f, 900.25f);
    rec.pointerMove(60, 20.75f, 900.25f);
    // This is the float just below 13.1f. Written with fewer digits it would read back as 13.1, so
    // it catches coordinates that are not saved at full precision.
    rec.pointerUp(61, 13.0999994f, 901);
    rec.backKey(600);
    rec.shift(601, true);
    rec.shift(7777, false);
    rec.closeAdvert(123456);
    rec.answerExit(123457, false);
    rec.answerExit(200001, true);

    std::string error;
    const auto script = platform::parseInputScript(rec.text(), "rec.txt", 60, error);
    ASSERT_TRUE(script) << error;
    struct Expected {
        Kind kind;
        std::int64_t frame;
        float x, y;
    } expected[] = {
        {Kind::PointerDown, 1, 270, 480},
        {Kind::PointerUp, 1, 270, 480},
        {Kind::PointerDown, 59, 12.5f, 900.25f},
        {Kind::PointerMove, 60, 20.75f, 900.25f},
        {Kind::PointerUp, 61, 13.0999994f, 901},
        {Kind::KeyBack, 600, 0, 0},
        {Kind::ShiftDown, 601, 0, 0},
        {Kind::ShiftUp, 7777, 0, 0},
        {Kind::CloseAd, 123456, 0, 0},
        {Kind::ExitCancel, 123457, 0, 0},
        {Kind::ExitConfirm, 200001, 0, 0},
    };
    ASSERT_EQ(script->events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = script->events[i];
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.frame, expected[i].frame) << i;
        // Only pointer events carry a position; the zeros in the other rows are fillers and are
        // not compared.
        if (e.kind == Kind::PointerDown || e.kind == Kind::PointerUp || e.kind == Kind::PointerMove) {
            EXPECT_EQ(e.x, expected[i].x) << i;  // exactly: a replayed click must hit what the first one hit
            EXPECT_EQ(e.y, expected[i].y) << i;
        }
    }
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: the header has to be the first line, as a comment.
    EXPECT_EQ(rec.text().rfind("# replay: velnor --headless ...\n", 0), 0u);
}

// A recording is saved whole: a save that fails keeps the file that was
// there, and one that succeeds holds the whole script.
TEST(InputRecorder, ASaveThatFailsKeepsTheEarlierRecording) {
    namespace fs = std::filesystem;
    const testsupport::TestFolder folder("velnor-recorder");
    const fs::path& dir = folder.path();
    const fs::path file = dir / "session.txt";
    // Binary mode keeps line ends as they are, so the result can be compared byte for byte with
    // `rec.text()`.
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    // The temporary stream is closed at the end of this statement, so the earlier recording is on
    // disk before the first save.
    std::ofstream(file, std::ios::binary) << "# an earlier session\n1 tap\n";

    app::InputRecorder rec("replay: velnor --headless --input session.txt");
    for (int frame = 1; frame <= 50; ++frame) rec.pointerDown(frame, 270, 480);
    std::string error;
    {
        // Fifty events need far more than 16 bytes, so the write has to fail partway. The cap ends
        // with this block, which lets the second save below succeed.
        const enginetest::FileSizeCap cap(16);
        EXPECT_FALSE(rec.save(file.string(), error));
    }
    EXPECT_TRUE(error.starts_with("cannot write the recording " + file.string() + ": could not write ")) << error;
    EXPECT_EQ(read(), "# an earlier session\n1 tap\n");
    // A failed save must also leave no partly written file beside the recording.
    EXPECT_EQ(enginetest::namesIn(dir), std::set<std::string>{"session.txt"});

    ASSERT_TRUE(rec.save(file.string(), error)) << error;
    EXPECT_EQ(read(), rec.text());
}

// Most frame times have no finite decimal form: frame 1 is 1/60 s, or 0.01666... The written time
// must still round back to the same frame, and all 216000 frames of an hour are tried because a
// slip could affect just a few of them.
TEST(InputRecorder, ScriptTimesLandOnTheirFrameForEveryFrameOfAnHour) {
    for (std::int64_t frame = 0; frame < 60 * 3600; ++frame) {
        const std::string text = app::scriptTime(frame) + " tap\n";
        std::string error;
        const auto script = platform::parseInputScript(text, "t", 60, error);
        ASSERT_TRUE(script) << error;
        ASSERT_EQ(script->events.at(0).frame, frame) << text;
    }
}

// The bad lines cover no coordinate, a single one, a word in place of a number, and one too many.
// All of them must give the same message.
TEST(InputRecorder, PointerEventsNeedTwoCoordinates) {
    for (const char* bad : {"1 down\n", "1 up 5\n", "1 down x 5\n", "1 up 1 2 3\n", "1 move 4\n"}) {
        std::string error;
        EXPECT_FALSE(platform::parseInputScript(bad, "s", 60, error)) << bad;
        EXPECT_NE(error.find("takes two screen coordinates"), std::string::npos) << error;
    }
}

}  // namespace
