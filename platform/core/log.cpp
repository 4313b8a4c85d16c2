#include "platform/core/log.h"

namespace platform {

void StreamLog::write(std::FILE* out, const char* level, std::string_view text) {
    std::fprintf(out, "%s %llu: ", level, static_cast<unsigned long long>(frame()));
    for (const char c : text) {
        if (c == '\n') std::fputs("\\n", out);
        else std::fputc(c, out);
    }
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace platform
