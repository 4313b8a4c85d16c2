// What the kill loop knows about a settings store: its whole content, read
// without changing the file; the content after every frame of an
// uninterrupted run (the trace); and the keys whose values only ever grow.
#pragma once

#include "platform/core/settings_store.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace killloop {

// Every entry, sorted by key.
using Content = std::vector<platform::StoredEntry>;

bool sameContent(const Content& a, const Content& b);
// One "key = value" a line, indented, or "(empty)".
std::string describe(const Content& content);
// The keys whose values differ, are missing or are extra in `actual`.
std::string difference(const Content& expected, const Content& actual);

// Reads the committed content of a store that another connection may be
// writing, through a read-only connection of its own (kept open: an
// in-process run's store is read after every frame).
class CommittedReader {
public:
    explicit CommittedReader(std::filesystem::path file) : file_(std::move(file)) {}
    ~CommittedReader();
    CommittedReader(const CommittedReader&) = delete;
    CommittedReader& operator=(const CommittedReader&) = delete;

    // Nothing, with `error` set, when the file cannot be read as a store.
    std::optional<Content> read(std::string& error);

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
};

// What the game would load from `dataDir` on its next start: the folder is
// copied to `scratch` first (opening a store recovers its WAL and may move a
// bad file aside) and the copy is opened with the game's own store backend.
struct Loaded {
    Content content;
    std::vector<std::string> errors;  // error lines the backend wrote
};
Loaded loadAsTheGameWould(const std::filesystem::path& dataDir, const std::filesystem::path& scratch);

// The store's content after every frame of a run: frame 0 is the content
// before the first frame, and the frame after the last one stands for the
// content after the quit. Consecutive frames with the same content share one
// state.
class Trace {
public:
    struct State {
        std::int64_t first;
        std::int64_t last;
        Content content;
    };
    void record(std::int64_t frame, Content content);
    const std::vector<State>& states() const { return states_; }
    std::int64_t lastFrame() const { return states_.empty() ? 0 : states_.back().last; }
    // The first state equal to `content` that lasts until `earliest` or
    // later; nothing if there is none.
    const State* matchFrom(const Content& content, std::int64_t earliest) const;
    // The first state equal to `content` at all.
    const State* matchAnywhere(const Content& content) const { return matchFrom(content, 0); }
    // The state that holds at `frame` (the last one past the end).
    const State& at(std::int64_t frame) const;

private:
    std::vector<State> states_;
};

bool sameStates(const Trace& a, const Trace& b);

// Progress that only ever grows: a star (scene task) or an unlock flag once
// set stays set, the best coin count never falls, an accepted agreement stays
// accepted. (A scene's percentage is not among them: a failed attempt after a
// completion writes its lower value.)
bool onlyGrows(std::string_view key);
// The value of such a key as an integer; its absent value when missing.
std::int32_t progressValue(const Content& content, std::string_view key);

}  // namespace killloop
