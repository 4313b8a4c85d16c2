// std::to_chars and std::from_chars for float and double, everywhere: the
// standard library's where it has them (libstdc++), and the same results from
// a fallback where it has not (the browser build's libc++ 13). Logs, stored
// files and scripts then read and write numbers alike on every build.
//
// Each call does what the std:: function of the same arguments does: the
// shortest text that reads back as the same value (fixed or scientific,
// whichever is shorter, fixed on a tie; or fixed only), and the strict
// "general" grammar for reading (no leading space or '+', no hexadecimal;
// inf and nan as the standard has them).
#pragma once

#include <charconv>

namespace platform {

std::to_chars_result toChars(char* first, char* last, float value);
std::to_chars_result toChars(char* first, char* last, double value);
// chars_format::fixed
std::to_chars_result toCharsFixed(char* first, char* last, float value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
std::from_chars_result fromChars(const char* first, const char* last, double& value);

// The fallback itself, on every build, so that tests hold it to the
// standard library's results where both exist.
namespace fallback {
std::to_chars_result toChars(char* first, char* last, float value);
std::to_chars_result toChars(char* first, char* last, double value);
std::to_chars_result toCharsFixed(char* first, char* last, float value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
std::from_chars_result fromChars(const char* first, const char* last, double& value);
}  // namespace fallback

}  // namespace platform
