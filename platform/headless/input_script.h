// Input scripts for the headless runner: one event a line,
//
//     <seconds> <event> [arguments]
//
//     0.5  tap              pointer down this frame, up the next (screen centre)
//     1.2  tap 100 800      the same at screen coordinates (540 x 960, top-left)
//     1.3  down 100 800     the pointer goes down there (and stays down)
//     1.4  move 120 800     the held pointer moves there (drags a slider)
//     1.5  up 100 800       the pointer goes up there (recorded sessions use these)
//     2    key back         the back key (Escape) down, up the next frame
//     2    key shift-down   left Shift goes down (stays down)
//     3    key shift-up     left Shift goes up
//     4    click OBJECT     clicks the button on that object
//     5    call OBJECT METHOD [TEXT]   calls a method by name, with an optional
//                                      text argument (the rest of the line)
//     6    clock +SECONDS   moves the wall clock on
//     7    sdk OPERATION JSON   delivers a message from the publisher's SDK to
//                              its registered listener (the rest of the line)
//     8    ad close         the player closes the advert that plays (early)
//     9    exit confirm     answers the SDK's exit question (or: exit cancel)
//     10   screenshot NAME  after that frame, writes NAME.png to the screenshot
//                           folder (NAME: letters, digits, '-' and '_' only)
//
// Blank lines and lines starting with '#' are skipped; a line may end in
// CRLF, and holds no other control character than tabs, which separate words
// like spaces. Times are seconds of real time from the start, at most
// kMaxScriptSeconds, and never decrease; an event fires before the first
// frame that starts at or after its time. A clock step is 0 to
// kMaxClockStepSeconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A week of play: far above any real use, far from overflowing frame counts.
inline constexpr double kMaxScriptSeconds = 7 * 24 * 60 * 60;
// 100 years of 365 days.
inline constexpr double kMaxClockStepSeconds = 100.0 * 365 * 24 * 60 * 60;

struct ScriptEvent {
    enum class Kind {
        Tap,
        PointerDown,
        PointerUp,
        PointerMove,
        KeyBack,
        ShiftDown,
        ShiftUp,
        Click,
        Call,
        Clock,
        Sdk,
        CloseAd,
        ExitConfirm,
        ExitCancel,
        Screenshot
    };
    Kind kind = Kind::Tap;
    std::int64_t frame = 0;                                 // index of the frame it fires before
    int line = 0;                                           // for messages
    static constexpr float kCentreX = 270, kCentreY = 480;  // where a plain tap lands
    float x = kCentreX, y = kCentreY;
    std::string object, method, text;  // sdk: method = operation, text = message; screenshot: text = name
    bool hasText = false;
    double seconds = 0;  // clock
};

// Reads a script's events one at a time, in firing order, from the text it
// keeps: a long script costs its text and no list of events.
class ScriptReader {
public:
    ScriptReader(std::string text, std::string name, int framesPerSecond);

    // The next event into `e` (its strings keep their room); false at the end
    // and at a bad line, which sets error() to "<name>:<line>: <what is wrong>"
    // and ends the reading.
    bool next(ScriptEvent& e);
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }

    // Reads every line: false at the first bad one; true when all are good,
    // and the reading starts over.
    bool check();
    void rewind();

private:
    std::string text_;
    std::string name_;
    std::string error_;
    int framesPerSecond_;
    std::size_t pos_ = 0;  // where the next line starts; past the end when done
    int lineNo_ = 0;
    double lastTime_ = 0;
};

// A script's events all at once, e.g. made in memory by tests and tools.
struct InputScript {
    std::vector<ScriptEvent> events;  // in firing order
};

// Reads a whole script at `framesPerSecond`; on a bad line returns nothing
// and sets `error` to "<name>:<line>: <what is wrong>".
std::optional<InputScript> parseInputScript(std::string_view text, std::string_view name, int framesPerSecond,
                                            std::string& error);

}  // namespace platform
