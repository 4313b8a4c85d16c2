#include "platform/core/log.h"

namespace platform {

namespace {

// The longest head of `text` of at most `bytes` that does not end inside a
// UTF-8 sequence.
std::string_view headOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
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

void writeLogText(std::FILE* out, std::string_view text) {
    const std::string_view shown = headOf(text, kLogLineBytes);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') std::fputs("\\n", out);
        else if ((byte < 0x20 && c != '\t') || byte == 0x7F) std::fprintf(out, "\\x%02X", byte);
        else std::fputc(c, out);
    }
    if (shown.size() < text.size()) std::fputs(inAll(text.size()).c_str(), out);
}

void StreamLog::write(std::FILE* out, const char* level, std::string_view text) {
    std::fprintf(out, "%s %llu: ", level, static_cast<unsigned long long>(frame()));
    writeLogText(out, text);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace platform
