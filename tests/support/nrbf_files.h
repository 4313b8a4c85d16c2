// The mission data fixtures of tests/data/nrbf: files that .NET's
// BinaryFormatter wrote, each with the JSON its graph prints as.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nrbftest {

inline std::string fixturePath(const std::string& name) { return std::string(VELNOR_TEST_DATA) + "/nrbf/" + name; }

inline std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture's JSON without its line end.
inline std::string fixtureJson(const std::string& name) {
    std::ifstream in(fixturePath(name));
    std::string text{std::istreambuf_iterator<char>(in), {}};
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

inline const std::vector<std::string> kGoodFixtures = {
    "empty-list", "one-mission-no-levels", "three-missions", "ten-levels", "two-missions-no-levels",
    "null-slots", "levels-shared-instance"};
inline const std::vector<std::string> kBadFixtures = {"wrong-root-string", "wrong-root-int-list", "truncated",
                                                       "not-nrbf"};

}  // namespace nrbftest
