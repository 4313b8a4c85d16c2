#include "platform/core/number_format.h"

#include <stdexcept>

namespace platform {

char decimalSeparator(const std::locale& locale) { return std::use_facet<std::numpunct<char>>(locale).decimal_point(); }

char deviceDecimalSeparator() {
    static const char separator = [] {
        try {
            return decimalSeparator(std::locale(""));
        } catch (const std::runtime_error&) {  // a locale name the system does not have
            return '.';
        }
    }();
    return separator;
}

}  // namespace platform
