// Built by hand with: clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. fuzz/mission_data_fuzz.cpp platform/nrbf/*.cpp progress/mission_data_file.cpp -o build/mission_data_fuzz
//
// The mission data reader on any bytes: it must refuse or read without a
// fault, and whatever it reads must write back to a file that reads again
// and writes the same bytes.
#include "progress/mission_data_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto missions = progress::decodeMissions(std::span<const std::uint8_t>(data, size), error);
    if (!missions) {
        if (error.find(" at byte ") == std::string::npos) std::abort();
        return 0;
    }
    const auto written = progress::encodeMissions(*missions);
    const auto again = progress::decodeMissions(written, error);
    if (!again || progress::encodeMissions(*again) != written) std::abort();
    return 0;
}
