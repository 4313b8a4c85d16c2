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

inline const std::vector<std::string> kGoodFixtures = {"empty-list",
                                                       "one-mission-no-levels",
                                                       "three-missions",
                                                       "ten-levels",
                                                       "two-missions-no-levels",
                                                       "null-slots",
                                                       "levels-shared-instance",
                                                       "peer-mission-without-level-list",
                                                       "peer-empty-lists-then-levels",
                                                       "peer-null-entries",
                                                       "peer-one-level-list-for-two-missions",
                                                       "peer-nulls-inside-a-list",
                                                       "peer-after-removals",
                                                       "peer-missions-referred-to-again",
                                                       "peer-a-null-between-references"};

// Good fixtures that refer to one record from two places, which the JSON
// cannot say: written back from their JSON they hold two records.
inline bool sharesARecord(const std::string& name) {
    return name == "levels-shared-instance" || name == "peer-one-level-list-for-two-missions" ||
           name == "peer-missions-referred-to-again" || name == "peer-a-null-between-references";
}
inline const std::vector<std::string> kBadFixtures = {"wrong-root-string", "wrong-root-int-list", "truncated",
                                                      "not-nrbf"};

}  // namespace nrbftest
