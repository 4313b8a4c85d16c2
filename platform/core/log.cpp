/*
 * Turns texts into bounded log output: both ways of cutting share headOf and inAll, and
 * StreamLog::write joins prefix, escaped text and line feed in one reused buffer before a single
 * fwrite.
 */
#include "platform/core/log.h"

#include <charconv>

namespace platform {

namespace {

// The longest head of `text` of at most `bytes` that does not end inside a
// UTF-8 sequence.
std::string_view headOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte left out. If it continues a character, the cut moves back to
    // that character's lead byte: with a three-byte character at offsets 199 to 201 and a limit of
    // 200, end becomes 199.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string inAll(std::size_t bytes) { return "... (" + std::to_string(bytes) + " bytes in all)"; }

}  // namespace

std::string logValue(std::string_view value) {
    if (value.size() <= kLogValueBytes) return std::string(value);
    return std::string(headOf(value, kLogValueBytes)) + inAll(value.size());
}

void appendLogText(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string_view shown = headOf(text, kLogLineBytes);
    for (const char c : shown) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control characters
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    // The limit counts bytes of the source text, so escapes can make the written line longer.
    if (shown.size() < text.size()) out += inAll(text.size());
}

void writeLogText(std::FILE* out, std::string_view text) {
    std::string line;
    appendLogText(line, text);
    std::fwrite(line.data(), 1, line.size(), out);
}

void StreamLog::write(std::FILE* out, const char* level, std::string_view text) {
    line_.clear();
    line_ += level;
    line_ += ' ';
    // A 64-bit number has at most 20 digits, so to_chars cannot run out of room.
    char frame[24];
    line_.append(frame, std::to_chars(frame, frame + sizeof frame, this->frame()).ptr);
    line_ += ": ";
    appendLogText(line_, text);
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), out);
    std::fflush(out);
}

}  // namespace platform
