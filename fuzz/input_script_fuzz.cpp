// The input-script parser on any text. Beyond not crashing: a rejected text
// says where, the events of an accepted one come in firing order, and the
// accepted script written out again in its plain form (one line per event,
// the time as the window's recorder writes it) parses to the same events on
// the same frames.
#include "app/input_recorder.h"
#include "fuzz/fuzz_support.h"
#include "platform/headless/input_script.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using platform::ScriptEvent;

constexpr int kFps = 60;
// Past this the recorder's four decimals no longer name one frame (about 400 days).
constexpr std::int64_t kRoundTripFrames = std::int64_t{1} << 31;

std::string exact(double v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}
std::string exact(float v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The event as one script line.
std::string lineOf(const ScriptEvent& e) {
    using K = ScriptEvent::Kind;
    const std::string at = " " + exact(e.x) + " " + exact(e.y);
    std::string event;
    switch (e.kind) {
        case K::Tap: event = "tap" + at; break;
        case K::PointerDown: event = "down" + at; break;
        case K::PointerUp: event = "up" + at; break;
        case K::PointerMove: event = "move" + at; break;
        case K::KeyBack: event = "key back"; break;
        case K::ShiftDown: event = "key shift-down"; break;
        case K::ShiftUp: event = "key shift-up"; break;
        case K::Click: event = "click " + e.object; break;
        case K::Call: event = "call " + e.object + " " + e.method + (e.hasText ? " " + e.text : ""); break;
        case K::Clock: event = "clock +" + exact(e.seconds); break;
        case K::Sdk: event = "sdk " + e.method + " " + e.text; break;
        case K::CloseAd: event = "ad close"; break;
        case K::ExitConfirm: event = "exit confirm"; break;
        case K::ExitCancel: event = "exit cancel"; break;
        case K::Screenshot: event = "screenshot " + e.text; break;
    }
    return app::scriptTime(e.frame, kFps) + " " + event;
}

// Bit for bit (0 and -0 differ), except that any NaN is the same NaN: the
// parser accepts NaN coordinates, and their payload is not written out.
template <class T>
bool same(T a, T b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameEvent(const ScriptEvent& a, const ScriptEvent& b) {
    return a.kind == b.kind && a.frame == b.frame && same(a.x, b.x) && same(a.y, b.y) && a.object == b.object &&
           a.method == b.method && a.text == b.text && a.hasText == b.hasText && same(a.seconds, b.seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);

    std::string error;
    const auto script = platform::parseInputScript(text, "in.txt", kFps, error);
    if (!script) {
        fuzz::check(error.starts_with("in.txt:") && error.find(": ", 7) != std::string::npos,
                    "a rejected script says \"<name>:<line>: <what>\": " + error);
        return 0;
    }

    std::string again;
    std::int64_t lastFrame = 0;
    int lastLine = 0;
    for (const ScriptEvent& e : script->events) {
        fuzz::check(e.frame >= lastFrame, "events come in firing order");
        fuzz::check(e.line > lastLine, "each event has a line of its own, in order");
        lastFrame = e.frame;
        lastLine = e.line;
        if (e.frame >= kRoundTripFrames) return 0;
        again += lineOf(e) + "\n";
    }

    const auto reparsed = platform::parseInputScript(again, "again.txt", kFps, error);
    fuzz::check(reparsed.has_value(), "the script written out again parses: " + error + "\n" + again);
    fuzz::check(reparsed->events.size() == script->events.size(), "the script written out again has the same events");
    for (std::size_t i = 0; i < script->events.size(); ++i)
        fuzz::check(sameEvent(script->events[i], reparsed->events[i]),
                    "event " + std::to_string(i) + " reads back the same: " + lineOf(script->events[i]));
    return 0;
}
