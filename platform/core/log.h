// The debug log and the error log.
//
// Game texts are written exactly as given (many are Chinese, UTF-8). The
// headless form is one line per entry:
//     debug <frame>: <text>      on standard output
//     error <frame>: <text>      on standard error
// where <frame> is the engine's frame number (0 before the first frame). A
// line feed inside a text is written as the two characters "\n", so one
// entry is always one line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log {
public:
    virtual ~Log() = default;
    virtual void debug(std::string_view text) = 0;
    virtual void error(std::string_view text) = 0;

    // Set by the engine before every frame so entries carry their frame.
    void setFrame(std::uint64_t frame) { frame_ = frame; }
    std::uint64_t frame() const { return frame_; }

private:
    std::uint64_t frame_ = 0;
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
