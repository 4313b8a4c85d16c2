// Reading input scripts: line ends, separators and characters that no line
// may hold.
#include "platform/headless/input_script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ScriptEvent;

// Every field the player acts on, one line per event.
std::string describe(const platform::InputScript& script) {
    // Turns a whole script into one string, so that two scripts can be compared at once and a
    // failure shows the events that differ. The line number is included, which means that
    // different line ends must not shift the count.
    std::string out;
    for (const ScriptEvent& e : script.events)
        out += std::to_string(static_cast<int>(e.kind)) + " f" + std::to_string(e.frame) + " l" +
               std::to_string(e.line) + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " [" + e.object + "][" +
               e.method + "][" + e.text + "]" + (e.hasText ? "+" : "-") + " " + std::to_string(e.seconds) + "\n";
    return out;
}

// Eight lines but six events: the comment and the blank line produce none, though they still count
// towards the line numbers.
const char* const kPlain =
    "# a comment\n"
    "0.5 tap\n"
    "\n"
    "1 tap 10 20\n"
    "1.5 call playerbody setName hello there\n"
    "2 sdk loginCb {\"code\":0}\n"
    "3 clock +600\n"
    "4 screenshot end\n";

// Each variant must give exactly the events of the plain script. Tabs and spaces separate words
// equally, a line holding only a tab is blank, and blanks after the text argument are dropped
// while the space inside "hello there" stays.
TEST(InputScript, CrlfLineEndsAndTabsReadAsPlainLines) {
    std::string error;
    const auto plain = platform::parseInputScript(kPlain, "s.txt", 60, error);
    ASSERT_TRUE(plain) << error;
    ASSERT_EQ(plain->events.size(), 6u);
    const std::string expected = describe(*plain);

    std::string crlf;
    // Puts a carriage return before every newline. Cutting off the last character afterwards
    // leaves a final line that ends in a lone carriage return, which must still count as a line
    // end.
    for (const char c : std::string(kPlain)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"CRLF", crlf},
        {"CRLF, the last line without its newline", crlf.substr(0, crlf.size() - 1)},
        {"a carriage return ending the file", std::string(kPlain).substr(0, std::string(kPlain).size() - 1) + "\r"},
        {"tabs between words and after the text argument",
         "# a comment\n0.5\ttap\n\t\n1 tap\t10\t \t20\n1.5 call\tplayerbody setName\thello there \t\r\n"
         "2 sdk\tloginCb\t{\"code\":0}\t\n3\tclock\t+600\n4 screenshot\tend\t\n"},
    };
    for (const Case& c : cases) {
        // The string is shared with the earlier parses, so it is emptied to keep an old message
        // out of this case's failure text.
        error.clear();
        const auto read = platform::parseInputScript(c.text, "s.txt", 60, error);
        ASSERT_TRUE(read) << c.what << ": " << error;
        EXPECT_EQ(describe(*read), expected) << c.what;
    }
}

TEST(InputScript, ReadingEventByEventGivesTheWholeScriptsEvents) {
    platform::ScriptReader reader(kPlain, "s.txt", 60);
    platform::InputScript fresh;
    // Each event starts out blank here, which makes this list the reference for the loop further
    // down that reuses a single event.
    for (ScriptEvent e; reader.next(e); e = ScriptEvent{}) fresh.events.push_back(e);
    ASSERT_EQ(reader.error(), "");
    ASSERT_EQ(fresh.events.size(), 6u);
    std::string error;
    const auto whole = platform::parseInputScript(kPlain, "s.txt", 60, error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(describe(*whole), describe(fresh));

    // Into one event, as the player reads: nothing of one event stays in the next.
    reader.rewind();
    // `check()` has to leave the reader at the start again: the first pass below reads straight
    // after it, without a rewind, and expects all the events.
    ASSERT_TRUE(reader.check()) << reader.error();
    for (int pass = 0; pass < 2; ++pass) {
        platform::InputScript read;
        // Declared outside the reading loop on purpose. If `next` left a field untouched, the
        // coordinates of "1 tap 10 20" or the text "hello there" would turn up in a later event.
        ScriptEvent e;
        while (reader.next(e)) read.events.push_back(e);
        // `next` returns false both at the end and on a bad line; only the error tells the two
        // apart.
        EXPECT_EQ(reader.error(), "");
        EXPECT_EQ(describe(read), describe(fresh)) << "pass " << pass;
        reader.rewind();
    }

    // The third line is the bad one. Once `check()` has failed, the two good lines before it must
    // not be handed out either, so no script is played halfway.
    platform::ScriptReader bad("0.5 tap\n1 click reset\n1 jump\n2 tap\n", "b.txt", 60);
    EXPECT_FALSE(bad.check());
    EXPECT_EQ(bad.error(), "b.txt:3: unknown event \"jump\"");
    ScriptEvent e;
    EXPECT_FALSE(bad.next(e)) << "nothing is read after a bad line";
}

TEST(InputScript, ControlCharactersInALineAreAnErrorNamingIt) {
    struct Case {
        // A `std::string` and not a C string, because one case contains a zero byte. That case
        // gives its length of 14 explicitly: 8 characters for the first line with its newline, 5
        // for "1 tap", and the zero byte itself.
        std::string text;
        const char* expected;  // empty: the script reads, with `events` events
        std::size_t events = 0;
    } cases[] = {
        {"0.5 tap\r1 tap\n", "s.txt:1: control character 0x0d"},      // a carriage return inside a line
        {"0.5 tap\n1 tap\r\r\n", "s.txt:2: control character 0x0d"},  // only one belongs to the line end
        {"0.5 tap\n1 call a b x\x1by\n", "s.txt:2: control character 0x1b"},
        {std::string("0.5 tap\n1 tap\0\n", 14), "s.txt:2: control character 0x00"},
        {"# a comment with a bell \a\n", "s.txt:1: control character 0x07"},
        {"0.5 sdk loginCb {}\x7f\n", "s.txt:1: control character 0x7f"},
        {"0.5 tap\n\r\n2 tap\n\r", "", 2},  // lines of nothing but a line end are blank
        {"\r", "", 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto read = platform::parseInputScript(c.text, "s.txt", 60, error);
        // An empty expectation means that the script must be accepted, so the event count is
        // compared and the error checks are skipped.
        if (*c.expected == '\0') {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(read->events.size(), c.events);
            continue;
        }
        EXPECT_FALSE(read) << c.expected;
        // Only the start of the message is compared, which leaves its ending free to change while
        // the line number and the character code stay fixed.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

// Both limits are inclusive: 604800 s is accepted and becomes frame 604800 * 60 = 36288000, while
// 604800.001 is refused. "+-600" has the required plus sign but is still negative. Infinities and
// NaN are spelled out because number parsers commonly accept them, and NaN compares false against
// any limit, so a plain range test could let it through.
TEST(InputScript, TimesClockStepsAndPointsStayInTheirRange) {
    struct Case {
        // A single line without a newline, so each case also relies on the last line being read
        // without one.
        const char* line;
        const char* expected;  // empty: the line reads
        // Stays 0 for refused lines, where it is not compared; "1 tap 270 480" expects 60, one
        // second at 60 frames per second.
        std::int64_t frame = 0;
        double seconds = 0;
    } cases[] = {
        {"604800 tap", "", 36288000},  // the last moment of a week
        {"0 clock +0", "", 0, 0},
        {"0 clock +3153600000", "", 0, 3153600000.0},
        {"1e300 tap", "s.txt:1: \"1e300\" is not a time in seconds from 0 to 604800"},
        {"604800.001 tap", "s.txt:1: \"604800.001\" is not a time"},
        {"inf tap", "s.txt:1: \"inf\" is not a time"},
        {"nan tap", "s.txt:1: \"nan\" is not a time"},
        {"-1 tap", "s.txt:1: \"-1\" is not a time"},
        {"1 clock +1e12", "s.txt:1: clock takes +SECONDS from 0 to 3153600000"},
        {"1 clock +3153600000.5", "s.txt:1: clock takes +SECONDS"},
        {"1 clock +-600", "s.txt:1: clock takes +SECONDS"},
        {"1 clock +inf", "s.txt:1: clock takes +SECONDS"},
        {"1 clock +nan", "s.txt:1: clock takes +SECONDS"},
        {"1 tap 270 480", "", 60},
        {"1 tap nan 480", "s.txt:1: tap takes two screen coordinates"},
        {"1 tap 270 inf", "s.txt:1: tap takes two screen coordinates"},
        {"1 down -inf 3", "s.txt:1: down takes two screen coordinates"},
        {"1 move 3 nan", "s.txt:1: move takes two screen coordinates"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto read = platform::parseInputScript(c.line, "s.txt", 60, error);
        if (*c.expected == '\0') {
            ASSERT_TRUE(read) << c.line << ": " << error;
            ASSERT_EQ(read->events.size(), 1u);
            EXPECT_EQ(read->events[0].frame, c.frame) << c.line;
            // The exact comparison is intended: the accepted clock steps are whole numbers that a
            // double holds exactly, and events other than clock steps must leave the field at 0.
            EXPECT_EQ(read->events[0].seconds, c.seconds) << c.line;
            continue;
        }
        EXPECT_FALSE(read) << c.line;
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << c.line << " gave: " << error;
    }
}

}  // namespace
