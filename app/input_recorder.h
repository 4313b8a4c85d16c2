// Writes what a player does in the window as an input script, so that the
// headless runner can play the same session again: the same frames get the
// same events, and with the same scene, seed and clock the replay gives the
// same log and the same store.
//
// The file starts with comment lines naming the command that replays it.
// Times are frame numbers / 60, written so that the script parser lands on
// the same frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

class InputRecorder {
public:
    // `replayHint` becomes the first comment line (e.g. the replay command);
    // it may be set again when the session is over.
    explicit InputRecorder(std::string replayHint = {});
    void setReplayHint(std::string hint) { hint_ = std::move(hint); }

    void pointerDown(std::int64_t frame, float x, float y);
    void pointerUp(std::int64_t frame, float x, float y);
    void pointerMove(std::int64_t frame, float x, float y);
    void backKey(std::int64_t frame);
    void shift(std::int64_t frame, bool down);
    void closeAdvert(std::int64_t frame);
    void answerExit(std::int64_t frame, bool confirm);

    // The whole script so far.
    std::string text() const;
    // Writes text() to `path`; false, with `error` set, when it cannot.
    bool save(const std::string& path, std::string& error) const;

private:
    void add(std::int64_t frame, const std::string& event);

    std::string hint_;
    std::vector<std::string> lines_;
};

// "<seconds>" for a frame, truncated to 4 decimals so that the script parser
// (which rounds up to a frame) lands on the same frame.
std::string scriptTime(std::int64_t frame, int framesPerSecond = 60);

}  // namespace app
