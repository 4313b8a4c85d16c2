/*
 * Turns each thing the player does into one script line, a time followed by the event's words, and
 * keeps the lines in memory until text() joins them under the hint or save() writes them to a
 * file. Lines are never sorted, so their order is that of the calls.
 */
#include "app/input_recorder.h"

#include "platform/core/float_chars.h"
#include "platform/files/atomic_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace app {

std::string scriptTime(std::int64_t frame, int framesPerSecond) {
    // Truncated, not rounded: frame 1 is 0.01666... s and becomes 0.0166, which is 0.996 frames
    // and rounds up to 1. Written as 0.0167 it would be 1.002 frames and land on 2.
    const double s = std::floor(static_cast<double>(frame) * 10000.0 / framesPerSecond) / 10000.0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", s);
    return buffer;
}

namespace {
// Shortest text that reads back as the same float, so a replayed pointer
// lands on exactly the same spot (an interface edge may lie in between).
std::string exact(float v) {
    char buffer[32];
    const auto [end, ec] = platform::toChars(buffer, buffer + sizeof buffer, v);
    // Built from the range up to `end`, so no terminating zero is needed.
    return std::string(buffer, end);
}
std::string point(float x, float y) { return exact(x) + " " + exact(y); }
}  // namespace

InputRecorder::InputRecorder(std::string replayHint) : hint_(std::move(replayHint)) {}

void InputRecorder::add(std::int64_t frame, const std::string& event) {
    lines_.push_back(scriptTime(frame) + " " + event);
}

void InputRecorder::pointerDown(std::int64_t frame, float x, float y) { add(frame, "down " + point(x, y)); }
void InputRecorder::pointerUp(std::int64_t frame, float x, float y) { add(frame, "up " + point(x, y)); }
void InputRecorder::pointerMove(std::int64_t frame, float x, float y) { add(frame, "move " + point(x, y)); }
void InputRecorder::backKey(std::int64_t frame) { add(frame, "key back"); }
void InputRecorder::shift(std::int64_t frame, bool down) { add(frame, down ? "key shift-down" : "key shift-up"); }
void InputRecorder::closeAdvert(std::int64_t frame) { add(frame, "ad close"); }
void InputRecorder::answerExit(std::int64_t frame, bool confirm) {
    add(frame, confirm ? "exit confirm" : "exit cancel");
}

std::string InputRecorder::text() const {
    // The "# " is put once, so a hint of several lines must carry its own mark after each line
    // break.
    std::string out = "# " + hint_ + "\n";
    for (const auto& line : lines_) out += line + "\n";
    return out;
}

bool InputRecorder::save(const std::string& path, std::string& error) const {
    // Replaced whole, so a failed save keeps the recording that was there.
    const std::string why = platform::replaceFileAtomically(path, text());
    // An empty string means that the file was replaced.
    if (!why.empty()) {
        error = "cannot write the recording " + path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace app
