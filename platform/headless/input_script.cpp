/*
 * Turns the text of an input script into events, one line at a time. ScriptReader::next() cuts out
 * a line, splits it into words that are views into the kept text, checks them against the rules of
 * the named event and fills the caller's ScriptEvent. Position, line number, last time and error
 * are kept between calls, so a bad line ends the reading until rewind(). check() runs the same
 * parser ahead and then starts again, while parseInputScript() collects every event or gives back
 * none.
 */
#include "platform/headless/input_script.h"

#include "platform/core/float_chars.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace platform {

namespace {

bool separator(char c) { return c == ' ' || c == '\t'; }

// The first words of a line, split at spaces and tabs; with `maxWords`, the
// last word takes the rest of the line. Kept in place, so that reading a
// line allocates nothing.
struct Words {
    static constexpr std::size_t kMost = 6;  // one more than any event takes: a longer line reads as too long
    std::array<std::string_view, kMost> word{};
    std::size_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    std::string_view operator[](std::size_t i) const { return word[i]; }
};

// With maxWords 0 no word takes the rest, since count + 1 is at least 1. With 5, "5 call Door Open
// two words " gives "two words" as its fifth word: inner spaces stay, trailing ones go.
Words words(std::string_view line, std::size_t maxWords) {
    Words out;
    std::size_t i = 0;
    while (out.count < Words::kMost) {
        while (i < line.size() && separator(line[i])) ++i;
        if (i >= line.size()) break;
        // line[i] starts a word, so every word has at least that character.
        std::size_t end = i + 1;
        if (out.count + 1 == maxWords) {
            // The trimming below stops at line[i] at the latest, which is no separator, so the
            // word cannot become empty.
            end = line.size();
            while (separator(line[end - 1])) --end;
        } else {
            while (end < line.size() && !separator(line[end])) ++end;
        }
        out.word[out.count++] = line.substr(i, end - i);
        i = end;
    }
    return out;
}

// The first control character in a line other than a tab, if any.
std::optional<char> controlCharacter(std::string_view line) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as below 0x20 where char
    // is signed.
    for (const char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return c;
    return std::nullopt;
}

template <class T>
bool number(std::string_view s, T& out) {
    const auto [ptr, ec] = [&] {
        if constexpr (std::is_floating_point_v<T>) return platform::fromChars(s.data(), s.data() + s.size(), out);
        else return std::from_chars(s.data(), s.data() + s.size(), out);
    }();
    // The reading must reach the end of the word, so "12x" is not taken for 12.
    return ec == std::errc{} && ptr == s.data() + s.size();
}

std::string whole(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

// A point on the screen: two finite numbers (a NaN would pass every
// comparison the interface makes and land nowhere and everywhere).
bool coordinates(std::string_view x, std::string_view y, ScriptEvent& e) {
    // Writes straight into `e`, so a refused pair can leave x or y changed.
    return number(x, e.x) && number(y, e.y) && std::isfinite(e.x) && std::isfinite(e.y);
}

}  // namespace

ScriptReader::ScriptReader(std::string text, std::string name, int framesPerSecond)
    : text_(std::move(text)), name_(std::move(name)), framesPerSecond_(framesPerSecond) {}

// The last time goes back to 0 as well, or the first line could be refused as going back in time.
void ScriptReader::rewind() {
    pos_ = 0;
    lineNo_ = 0;
    lastTime_ = 0;
    error_.clear();
}

// Uses next() itself, so checking and reading follow the same rules. It starts at the current
// position, so call it before reading events. After a failure the error stays and the reader
// remains at its end.
bool ScriptReader::check() {
    ScriptEvent e;
    while (next(e)) {}
    if (!error_.empty()) return false;
    rewind();
    return true;
}

// False means the end or a bad line; error() tells which. After a bad line `e` may be half filled
// and must not be used.
bool ScriptReader::next(ScriptEvent& e) {
    const std::string_view text = text_;
    auto fail = [&](const std::string& what) {
        error_ = name_ + ":" + std::to_string(lineNo_) + ": " + what;
        pos_ = text.size() + 1;  // nothing more after a bad line
        return false;
    };
    // A position equal to the size still counts as a line: text ending in a newline gives one last
    // empty line, which is skipped below.
    while (pos_ <= text.size()) {
        const std::size_t end = text.find('\n', pos_);
        std::string_view line = text.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        // Moves on before parsing, so the loop can skip a line or return an event from anywhere
        // below.
        pos_ = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo_;
        if (line.ends_with('\r')) line.remove_suffix(1);  // CRLF line ends, as some editors write
        if (const auto c = controlCharacter(line)) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(*c));
            return fail(std::string("control character ") + code +
                        " in the line (words are separated by spaces and tabs)");
        }
        // Enough for events with a fixed number of words; call and sdk split the line again to
        // keep the spaces in their last part.
        const auto first = words(line, 0);
        // Only the first word is tested, so indented remarks are skipped too, and a later # is
        // ordinary text.
        if (first.empty() || first[0].starts_with("#")) continue;
        if (first.size() < 2) return fail("expected \"<seconds> <event> [arguments]\"");

        double seconds = 0;
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!number(first[0], seconds) || !(seconds >= 0 && seconds <= kMaxScriptSeconds))
            // Built from the left: GCC 12 at -O3 warns falsely (-Wrestrict) on "..." + a temporary.
            return fail(std::string(1, '"').append(first[0]) + "\" is not a time in seconds from 0 to " +
                        whole(kMaxScriptSeconds) + " (a week)");
        if (seconds < lastTime_) return fail("times must not decrease");
        lastTime_ = seconds;

        // Filled in place: the strings keep their room from event to event.
        e.kind = ScriptEvent::Kind::Tap;
        e.line = lineNo_;
        // At 60 frames a second 0.51 s is 30.6 and gives frame 31, while 0.5 s gives 30. The small
        // amount taken off keeps a product that rounding left a hair above 30 from becoming 31.
        e.frame = static_cast<std::int64_t>(std::ceil(seconds * framesPerSecond_ - 1e-6));
        // The caller reuses `e`, so each field is reset lest the previous event show through; a
        // plain tap relies on the centre set here.
        e.x = ScriptEvent::kCentreX;
        e.y = ScriptEvent::kCentreY;
        e.object.clear();
        e.method.clear();
        e.text.clear();
        e.hasText = false;
        e.seconds = 0;
        const std::string_view event = first[1];
        if (event == "tap") {
            e.kind = ScriptEvent::Kind::Tap;
            // Sizes count the time and the event name too, so 4 means both coordinates are given.
            if (first.size() == 4) {
                if (!coordinates(first[2], first[3], e)) return fail("tap takes two screen coordinates");
            } else if (first.size() != 2) {
                return fail("tap takes no arguments or \"x y\"");
            }
        } else if (event == "down" || event == "up" || event == "move") {
            e.kind = event == "down" ? ScriptEvent::Kind::PointerDown
                     : event == "up" ? ScriptEvent::Kind::PointerUp
                                     : ScriptEvent::Kind::PointerMove;
            if (first.size() != 4 || !coordinates(first[2], first[3], e))
                return fail(std::string(event) + " takes two screen coordinates");
        } else if (event == "key") {
            if (first.size() != 3) return fail("key takes one of: back, shift-down, shift-up");
            if (first[2] == "back") e.kind = ScriptEvent::Kind::KeyBack;
            else if (first[2] == "shift-down") e.kind = ScriptEvent::Kind::ShiftDown;
            else if (first[2] == "shift-up") e.kind = ScriptEvent::Kind::ShiftUp;
            else return fail("unknown key \"" + std::string(first[2]) + "\" (back, shift-down, shift-up)");
        } else if (event == "click") {
            if (first.size() != 3) return fail("click takes one object name");
            e.kind = ScriptEvent::Kind::Click;
            e.object = first[2];
        } else if (event == "call") {
            // The fifth word is all that follows the method name. Four parts mean no text, and
            // hasText stays false.
            const auto parts = words(line, 5);
            if (parts.size() < 4) return fail("call takes an object name, a method name and an optional text");
            e.kind = ScriptEvent::Kind::Call;
            e.object = parts[2];
            e.method = parts[3];
            if (parts.size() == 5) {
                e.text = parts[4];
                e.hasText = true;
            }
        } else if (event == "clock") {
            // The plus is required, and is cut off before the rest is read as the number.
            if (first.size() != 3 || !first[2].starts_with("+") || !number(first[2].substr(1), e.seconds) ||
                !(e.seconds >= 0 && e.seconds <= kMaxClockStepSeconds))
                return fail("clock takes +SECONDS from 0 to " + whole(kMaxClockStepSeconds) +
                            " (100 years), e.g. clock +600");
            e.kind = ScriptEvent::Kind::Clock;
        } else if (event == "sdk") {
            // The message is everything from the fourth word on, so JSON with spaces arrives
            // whole.
            const auto parts = words(line, 4);
            if (parts.size() != 4)
                return fail("sdk takes an operation name and a message, e.g. sdk showAdCb {\"code\":0}");
            e.kind = ScriptEvent::Kind::Sdk;
            e.method = parts[2];
            e.text = parts[3];
            e.hasText = true;
        } else if (event == "ad") {
            if (first.size() != 3 || first[2] != "close") return fail("ad takes: close");
            e.kind = ScriptEvent::Kind::CloseAd;
        } else if (event == "exit") {
            if (first.size() != 3 || (first[2] != "confirm" && first[2] != "cancel"))
                return fail("exit takes: confirm or cancel");
            e.kind = first[2] == "confirm" ? ScriptEvent::Kind::ExitConfirm : ScriptEvent::Kind::ExitCancel;
        } else if (event == "screenshot") {
            if (first.size() != 3) return fail("screenshot takes one file name, e.g. screenshot level-start");
            // A plain name, so that a script can never write outside the screenshot folder.
            const bool plain = std::all_of(first[2].begin(), first[2].end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_';
            });
            if (!plain || first[2].size() > 100)
                return fail("screenshot name \"" + std::string(first[2]) +
                            "\" must be letters, digits, '-' and '_' only (at most 100)");
            e.kind = ScriptEvent::Kind::Screenshot;
            e.text = first[2];
            e.hasText = true;
        } else {
            return fail("unknown event \"" + std::string(event) + "\"");
        }
        return true;
    }
    return false;
}

std::optional<InputScript> parseInputScript(std::string_view text, std::string_view name, int framesPerSecond,
                                            std::string& error) {
    ScriptReader reader{std::string(text), std::string(name), framesPerSecond};
    InputScript script;
    ScriptEvent e;
    while (reader.next(e)) script.events.push_back(e);
    // next() returns false for the end and for a bad line alike, so the error decides. Events read
    // before the bad line are dropped.
    if (!reader.error().empty()) {
        error = reader.error();
        return std::nullopt;
    }
    return script;
}

}  // namespace platform
