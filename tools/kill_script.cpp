/*
 * Weaves marker lines into an input script and recognises the log lines they cause. The new text
 * is built in one pass over the script; then the old and new texts both go through the real
 * parser, and the new one is returned only if their events, markers apart, are equal. The marker
 * object's name links the steps: it is written into the script, filtered on in the check and
 * searched for in the log.
 */
#include "tools/kill_script.h"

#include "app/headless_run.h"
#include "platform/headless/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <vector>

namespace killloop {
namespace {

constexpr const char* kMarkerObject = "killloop-frame-marker";

// A marker's time: half a frame before the frame it fires before, so the
// parser's rounding cannot move it to a neighbour.
double markerTime(long frame) { return (static_cast<double>(frame) - 0.5) / app::kFramesPerSecond; }

std::string markerLine(long frame) {
    char line[96];
    std::snprintf(line, sizeof line, "%.9f call %s mark", markerTime(frame), kMarkerObject);
    return line;
}

// What an event does, without its line number.
auto meaning(const platform::ScriptEvent& e) {
    // Inserted markers shift the lines after them, so line numbers would differ for equal events.
    // The tuple holds references, so the event must outlive it.
    return std::tie(e.kind, e.frame, e.x, e.y, e.object, e.method, e.text, e.hasText, e.seconds);
}

}  // namespace

std::string withFrameMarkers(const std::string& script, const std::string& name, const std::vector<long>& frames,
                             std::string& error) {
    std::istringstream lines(script);
    std::string out;
    auto next = frames.begin();
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start != std::string::npos && line[start] != '#') {
            // Text that does not start with a number gives 0, which is below the marker time of
            // any frame from 1 on, so no marker goes in front of it.
            const double time = std::strtod(line.c_str() + start, nullptr);
            for (; next != frames.end() && markerTime(*next) <= time; ++next) out += markerLine(*next) + "\n";
        }
        out += line + "\n";
    }
    // Markers later than the script's last timed line go at the end.
    for (; next != frames.end(); ++next) out += markerLine(*next) + "\n";

    const int fps = app::kFramesPerSecond;
    const auto original = platform::parseInputScript(script, name, fps, error);
    const auto marked = original ? platform::parseInputScript(out, name, fps, error) : std::nullopt;
    if (!marked) return {};
    std::vector<platform::ScriptEvent> kept;
    std::vector<long> markers;
    for (const auto& e : marked->events) {
        if (e.object != kMarkerObject) kept.push_back(e);
        else markers.push_back(static_cast<long>(e.frame));
    }
    // The sizes are compared first so that the loop below can index both lists.
    bool same = markers == frames && kept.size() == original->events.size();
    for (std::size_t i = 0; same && i < kept.size(); ++i) same = meaning(kept[i]) == meaning(original->events[i]);
    if (!same) {
        error = name + ": the frame markers would change what the script plays";
        return {};
    }
    return out;
}

bool isFrameMarker(std::string_view line) {
    return line.find(std::string("no active object \"") + kMarkerObject + "\"") != std::string_view::npos;
}

}  // namespace killloop
