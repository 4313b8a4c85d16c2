// The [MS-NRBF] reader on files from anywhere: every way a file can break
// the mission graph's rules is refused with what and where, and what a
// peer may legitimately write (any library name, huge runs of nulls,
// references back to objects already read) is read.
#include "platform/nrbf/nrbf_reader.h"
#include "platform/nrbf/nrbf_writer.h"
#include "progress/mission_data_file.h"
#include "support/nrbf_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace platform::nrbf;
using Bytes = std::vector<std::uint8_t>;

Bytes le32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// Replaces `remove` bytes at `at` with `insert`.
struct Splice {
    std::size_t at;
    std::size_t remove;
    Bytes insert;
};

Bytes spliced(Bytes bytes, std::initializer_list<Splice> splices) {
    for (const auto& s : splices) {
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(s.at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(s.at + s.remove));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(s.at), s.insert.begin(), s.insert.end());
    }
    return bytes;
}

struct HostileCase {
    const char* name;
    std::vector<Splice> splices;  // applied to three-missions.bin
    const char* what;             // the start of the refusal
    std::size_t offset;
};

// Offsets are those of the record dump of three-missions.bin: the header,
// the library at 0x11, the root list at 0x57 (its _items reference at 0x118,
// _size at 0x11d), its array at 0x125, the first mission's class record at
// 0x160, missions 5 and 6 at 0x21c and 0x22e, the list of mission 5 at
// 0x30a, level arrays at 0x336, 0x366, 0x39b, the level class at 0x3d4 and
// the end record at 0x452.
const std::vector<HostileCase> kHostileCases = {
    {"root id names a mission", {{1, 4, le32(4)}}, "the root object is not a list of 'DataManager+MissionData'", 0x160},
    {"root id names nothing", {{1, 4, le32(99)}}, "the root object 99 is not in the file", 1},
    {"format version 1.1", {{13, 4, le32(1)}}, "format version 1.1 is not 1.0", 9},
    {"library used but never defined", {{0x12, 4, le32(7)}}, "library id 2 is not defined before its use", 0x112},
    {"library defined twice", {{0x452, 0, {0x0C, 2, 0, 0, 0, 1, 'x'}}}, "library id 2 is defined twice", 0x452},
    {"string length of 2^31-1 in a small file",
     {{0x5C, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}}},
     "the length of a class name is 2147483647 bytes but only 1014 are left",
     0x5C},
    {"string length over 31 bits",
     {{0x5C, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}},
     "the length of a class name does not fit 31 bits",
     0x5C},
    {"metadata id of no class record",
     {{0x221, 4, le32(99)}},
     "metadata id 99 names no class record read before",
     0x21C},
    {"object id used twice", {{0x21D, 4, le32(4)}}, "object id 4 is used twice (first at byte 352)", 0x21C},
    {"object id not positive", {{0x21D, 4, le32(-5)}}, "object id -5 is not positive", 0x21C},
    {"object id larger than the file",
     {{0x21D, 4, le32(1108)}},
     "object id 1108 is larger than the file (1107 bytes)",
     0x21C},
    {"library id larger than the file",
     {{0x12, 4, le32(5000)}},
     "library id 5000 is larger than the file (1107 bytes)",
     0x11},
    {"dangling reference", {{0x119, 4, le32(50)}}, "a reference to object 50, which is not in the file", 0x118},
    {"reference not positive", {{0x119, 4, le32(0)}}, "a reference to object id 0, which is not positive", 0x118},
    {"reference to an object of the wrong type",
     {{0x119, 4, le32(4)}},
     "a reference to object 4 (at byte 352), which is not an array of 'DataManager+MissionData'",
     0x118},
    {"boolean that is neither 0 nor 1", {{0x40B, 1, {2}}}, "Boolean member 'isLocked' is 2, neither 0 nor 1", 0x40B},
    {"size over the capacity", {{0x11D, 4, le32(5)}}, "a list's size 5 is more than its capacity 4", 0x57},
    {"entry past the size", {{0x11D, 4, le32(2)}}, "entry 2 of a list's items is past its size 2", 0x125},
    {"negative size", {{0x11D, 4, le32(-1)}}, "a list's size is -1", 0x57},
    {"run of nulls past the array's end", {{0x365, 1, {4}}}, "a run of 4 nulls where 3 elements are left", 0x364},
    {"run of no nulls", {{0x365, 1, {0}}}, "a run of 0 nulls where 3 elements are left", 0x364},
    {"bytes after the end record", {{0x453, 0, {0}}}, "the end record is not the last byte (1 more follow)", 0x453},
    {"no end record", {{0x452, 1, {}}}, "the file ends before its end record", 0x452},
    {"array of rank 2", {{0x12B, 4, le32(2)}}, "an array of rank 2", 0x125},
    {"jagged array", {{0x12A, 1, {1}}}, "array kind 1 is not a single-dimension array", 0x125},
    {"negative array length", {{0x12F, 4, le32(-4)}}, "an array of length -4", 0x125},
    {"member of another name",
     {{0x183, 1, {'d'}}},
     "member 1 of class 'DataManager+MissionData' is 'Id', not 'ID'",
     0x181},
    {"member of another type", {{0x402, 1, {8}}}, "member 'isLocked' is not typed Boolean", 0x400},
    {"class with a member more", {{0x17D, 4, le32(3)}}, "class 'DataManager+MissionData' has 3 members, not 2", 0x160},
    {"class of another name",
     {{0x17C, 1, {'b'}}},
     "class 'DataManager+MissionDatb' is not one this file may hold",
     0x160},
    {"list class in a library class record",
     {{0x57, 1, {0x05}}},
     // (names from the file are cut at 120 bytes in messages)
     "class 'System.Collections.Generic.List`1[[DataManager+MissionData, ShaftGame, Version=1.0.0.0, Culture=neutral, "
     "PublicKeyToken=...' comes in record 0x05 (ClassWithMembersAndTypes), not as a system class",
     0x57},
    {"record type the graph never uses",
     {{0x452, 1, {0x08}}},
     "record 0x08 (MemberPrimitiveTyped) is not one this file may hold",
     0x452},
    {"unknown record type", {{0x452, 1, {0x30}}}, "unknown record type 0x30 is not one this file may hold", 0x452},
    {"run of nulls for a list member",
     {{0x217, 1, {0x0D}}},
     "record 0x0D (ObjectNullMultiple256) where a list member belongs",
     0x217},
    {"list without its items array",
     {{0x118, 5, {0x0A}}},
     "record 0x0A (ObjectNull) where a list's items array belongs",
     0x118},
    // The third mission's slot becomes null: its record at 0x22e, 4 bytes
    // earlier after the splice, is then read but reached by nothing.
    {"object nothing refers to", {{0x15A, 6, {0x0D, 0x02}}}, "the object is not reachable from the root", 0x22A},
    {"one array the items of two lists", {{0x314, 4, le32(10)}}, "the array is the items of two lists", 0x336},
};

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, AreRefusedWithWhatAndWhere) {
    const HostileCase& c = GetParam();
    Bytes bytes = nrbftest::fixtureBytes("three-missions.bin");
    ASSERT_EQ(bytes.size(), 1107u);
    for (const auto& s : c.splices) bytes = spliced(bytes, {s});
    const ReadResult r = readGraph(bytes, progress::missionSchema());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.refusal->what.substr(0, std::string(c.what).size()), c.what) << r.refusal->message();
    EXPECT_EQ(r.refusal->offset, c.offset) << r.refusal->message();
    EXPECT_TRUE(r.graph.nodes.empty());
}

INSTANTIATE_TEST_SUITE_P(ThreeMissions, HostileFiles, ::testing::ValuesIn(kHostileCases), [](const auto& param) {
    std::string name;
    for (const char* p = param.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A cut file is refused where it ends, or earlier where a length read
// before the cut already runs past it.
TEST(NrbfReader, EveryCutOfAGoodFileIsRefused) {
    for (const auto& name : nrbftest::kGoodFixtures) {
        const Bytes whole = nrbftest::fixtureBytes(name + ".bin");
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const ReadResult r = readGraph(cut, progress::missionSchema());
            ASSERT_FALSE(r.ok()) << name << " cut to " << n << " bytes";
            EXPECT_LE(r.refusal->offset, n) << name << " cut to " << n << ": " << r.refusal->message();
        }
    }
}

TEST(NrbfReader, RefusalMessageSaysWhereInDecimalAndHex) {
    EXPECT_EQ((Refusal{1107, "the file ends inside a list member"}).message(),
              "the file ends inside a list member at byte 1107 (0x453)");
}

// A root list whose `size` slots are all null, in an array of `length`.
Graph nullList(std::int32_t size, std::int32_t length) {
    Graph g;
    g.nodes.push_back(ListNode{0, 1, size, 0});
    g.nodes.push_back(ArrayNode{0, length, {}});
    g.root = 0;
    return g;
}

TEST(NrbfReader, HugeRunsOfNullsAreReadWithoutExpandingThem) {
    const auto& schema = progress::missionSchema();
    const Bytes bytes = writeGraph(nullList(0, 0x7FFFFFFF), schema);
    EXPECT_LT(bytes.size(), 400u);
    const ReadResult r = readGraph(bytes, schema);
    ASSERT_TRUE(r.ok()) << r.refusal->message();
    const auto& items =
        std::get<ArrayNode>(r.graph.nodes[static_cast<std::size_t>(std::get<ListNode>(r.graph.nodes[0]).items)]);
    EXPECT_EQ(items.length, 0x7FFFFFFF);
    EXPECT_TRUE(items.entries.empty());
    EXPECT_EQ(writeGraph(r.graph, schema), bytes);
}

TEST(NrbfReader, ListsMayNotHoldMoreEntriesThanTheFileHasBytes) {
    const auto& schema = progress::missionSchema();
    // Null entries within a list's size are kept one by one once read, and a
    // run of 256 or more nulls is five bytes whatever its length: a file of
    // S bytes may hold lists of S entries in all, not one more.
    const auto s = static_cast<std::int32_t>(writeGraph(nullList(256, 256), schema).size());
    ASSERT_GT(s, 256);
    const Bytes fits = writeGraph(nullList(s, s), schema);
    ASSERT_EQ(fits.size(), static_cast<std::size_t>(s));
    EXPECT_TRUE(readGraph(fits, schema).ok());
    const ReadResult r = readGraph(writeGraph(nullList(s + 1, s + 1), schema), schema);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.refusal->what, "the lists hold more entries (" + std::to_string(s + 1) + ") than the file has bytes");
    EXPECT_EQ(r.refusal->offset, 0x57u);
}

TEST(NrbfReader, AnyLibraryNameReadsTheSame) {
    auto schema = progress::missionSchema();
    const Bytes original = nrbftest::fixtureBytes("three-missions.bin");
    const ReadResult first = readGraph(original, schema);
    ASSERT_TRUE(first.ok());
    schema.library = "Another.Game.Assembly, Version=2.3.0.0, Culture=neutral, PublicKeyToken=0123456789abcdef";
    const Bytes renamed = writeGraph(first.graph, schema);
    ASSERT_NE(renamed, original);
    std::string error;
    const auto missions = progress::decodeMissions(renamed, error);
    ASSERT_TRUE(missions) << error;
    EXPECT_EQ(progress::encodeMissions(*missions), original);
}

// A builder for files the writer would never make.
struct Builder {
    Bytes out;
    Builder& u8(std::uint8_t b) {
        out.push_back(b);
        return *this;
    }
    Builder& i32(std::int32_t v) {
        const Bytes b = le32(v);
        out.insert(out.end(), b.begin(), b.end());
        return *this;
    }
    Builder& str(const std::string& s) {
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    // The root list of missions, object 1: its class and its three members' types.
    Builder& missionList(const std::string& lib) {
        u8(0x04).i32(1).str(listTypeName("DataManager+MissionData", lib)).i32(3).str("_items").str("_size");
        str("_version").u8(4).u8(0).u8(0).str("DataManager+MissionData[]").i32(2).u8(8).u8(8);
        return *this;
    }
};

TEST(NrbfReader, ReferencesBackToObjectsAlreadyReadAreFollowed) {
    // The root's empty array comes before the root list that refers to it.
    const std::string lib = progress::kMissionLibrary;
    Builder b;
    b.u8(0).i32(1).i32(-1).i32(1).i32(0);
    b.u8(0x0C).i32(2).str(lib);
    b.u8(0x07).i32(3).u8(0).i32(1).i32(0).u8(4).str("DataManager+MissionData").i32(2);
    b.missionList(lib);
    b.u8(0x09).i32(3).i32(0).i32(7);
    b.u8(0x0B);
    std::string error;
    const auto missions = progress::decodeMissions(b.out, error);
    ASSERT_TRUE(missions) << error;
    EXPECT_EQ(missions->Count(), 0);
    EXPECT_EQ(missions->version, 7);
}

// Ids a file chooses could all fall in one bucket of a hash table, making
// each lookup walk all the others: here levels numbered k * 42043, the
// bucket count of a 42000-entry table. They are refused at the first id
// larger than the file, the 14th level's, at once.
TEST(NrbfReader, IdsChosenToCollideAreRefusedAtTheFirstPastTheFile) {
    const std::string lib = progress::kMissionLibrary;
    constexpr std::int32_t spread = 42043;
    Builder b;
    b.u8(0).i32(1).i32(-1).i32(1).i32(0);
    b.u8(0x0C).i32(2).str(lib);
    b.missionList(lib);
    b.u8(0x09).i32(3).i32(0).i32(0);
    b.u8(0x07).i32(3).u8(0).i32(1).i32(0).u8(4).str("DataManager+MissionData").i32(2);
    const std::size_t firstLevel = b.out.size();
    b.u8(0x05).i32(spread).str("DataManager+LevelData").i32(2).str("ID").str("isLocked").u8(0).u8(0).u8(8).u8(1).i32(2);
    b.i32(1).u8(0);
    for (std::int32_t k = 2; k <= 42000; ++k) b.u8(0x01).i32(k * spread).i32(spread).i32(k).u8(1);
    b.u8(0x0B);
    const ReadResult r = readGraph(b.out, progress::missionSchema());
    ASSERT_FALSE(r.ok());
    ASSERT_EQ(b.out.size() / spread, 13u);
    EXPECT_EQ(r.refusal->what, "object id " + std::to_string(14 * spread) + " is larger than the file (" +
                                   std::to_string(b.out.size()) + " bytes)");
    // After the first level's class record (56 bytes) and 12 more levels.
    EXPECT_EQ(r.refusal->offset, firstLevel + 56 + 12 * 14);
}

TEST(NrbfReader, AnObjectReachedFromItselfIsRefused) {
    // A class that holds a list of its own kind can close a loop.
    const Schema tree{{{"Node", {{"children", MemberType::List, 0}}}}, 0, "Trees"};
    Graph g;
    g.nodes.push_back(ListNode{0, 1, 1, 1});
    g.nodes.push_back(ArrayNode{0, 4, {{0, 2}}});
    g.nodes.push_back(ObjectNode{0, {0}});  // its children are the root list
    g.root = 0;
    const Bytes bytes = writeGraph(g, tree);
    const ReadResult r = readGraph(bytes, tree);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.refusal->what, "the object is reached from itself");
    EXPECT_EQ(bytes[r.refusal->offset], 0x04) << "the root list's record";

    g.nodes[2] = ObjectNode{0, {kNull}};
    EXPECT_TRUE(readGraph(writeGraph(g, tree), tree).ok());
}

}  // namespace
