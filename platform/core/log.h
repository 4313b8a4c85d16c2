// The debug log and the error log.
//
// Game texts are written exactly as given (many are Chinese, UTF-8). The
// headless form is one line per entry:
//     debug <frame>: <text>      on standard output
//     error <frame>: <text>      on standard error
// where <frame> is the engine's frame number (0 before the first frame). A
// line feed inside a text is written as the two characters "\n" and any
// other control character but a tab as "\xHH" (a NUL, a carriage return),
// so one entry is always one whole line. An entry longer than kLogLineBytes
// is cut there and says how long it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t kLogValueBytes = 200;
inline constexpr std::size_t kLogLineBytes = 64 * 1024;

// Texts from outside (names from scene files and scripts, messages from the
// SDK) can be of any length; a log line shows the first kLogValueBytes of
// one, cut at a character boundary, and how many bytes it had in all.
std::string logValue(std::string_view value);

// `text` as the headless form writes it, without the line end.
void appendLogText(std::string& out, std::string_view text);
void writeLogText(std::FILE* out, std::string_view text);

class Log {
public:
    virtual ~Log() = default;
    virtual void debug(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;

    // Set by the engine before every frame so entries carry their frame.
    void setFrame(std::uint64_t frame) { frame_ = frame; }
    std::uint64_t frame() const { return frame_; }

    // True the first time a key is asked for in this log's life (one run):
    // for faults that would otherwise be told again at every scene load.
    bool firstTime(std::string_view key) { return told_.insert(std::string(key)).second; }

private:
    std::uint64_t frame_ = 0;
    std::set<std::string> told_;
};

// Writes the headless form to two C streams.
class StreamLog : public Log {
public:
    explicit StreamLog(std::FILE* debugOut = stdout, std::FILE* errorOut = stderr)
        : debugOut_(debugOut), errorOut_(errorOut) {}
    void debug(std::string_view text) override { write(debugOut_, "debug", text); }
    void error(std::string_view text) override { write(errorOut_, "error", text); }

private:
    void write(std::FILE* out, const char* level, std::string_view text);
    std::FILE* debugOut_;
    std::FILE* errorOut_;
    // One line is put together here and written at once (standard error is
    // unbuffered: a write per character is slow and a killed process would
    // leave half a line); its room is kept for the next line.
    std::string line_;
};

// Keeps every entry; for tests.
class MemoryLog : public Log {
public:
    struct Entry {
        bool isError;
        std::uint64_t frame;
        std::string text;
    };
    void debug(std::string_view text) override { entries.push_back({false, frame(), std::string(text)}); }
    void error(std::string_view text) override { entries.push_back({true, frame(), std::string(text)}); }
    bool contains(std::string_view fragment) const {
        for (const auto& e : entries)
            if (e.text.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<Entry> entries;
};

}  // namespace platform
