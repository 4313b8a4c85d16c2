// Numbers as a player reads them: the device's decimal separator, taken from
// the user's locale settings without touching the process's global locale
// (scene, script and store parsing stay locale-independent).
#pragma once

#include <locale>

namespace platform {

// The decimal point of `locale`'s numbers.
char decimalSeparator(const std::locale& locale);
// The decimal point of the user's locale (LC_ALL, LC_NUMERIC, LANG), looked
// up once; '.' when that locale cannot be had.
char deviceDecimalSeparator();

}  // namespace platform
