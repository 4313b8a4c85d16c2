// Object graphs in the .NET Remoting binary format [MS-NRBF], restricted to
// one narrow family: classes whose members are 32-bit integers, booleans or
// references to generic lists (System.Collections.Generic.List`1) of such
// classes, with a list of one class as the root.
//
// A Schema names the classes a file may hold; a Graph is one file's objects
// with every sharing kept (two references to one object are one node). The
// reader (nrbf_reader.h) checks a file against a schema and gives a Graph;
// the writer (nrbf_writer.h) gives the bytes .NET's BinaryFormatter writes
// for the same graph. Nothing here creates objects of the types a file names.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform::nrbf {

enum class MemberType : std::uint8_t { Int32, Boolean, List };

struct MemberShape {
    std::string name;
    MemberType type = MemberType::Int32;
    std::uint32_t listClass = 0;  // List: index of the element class in Schema::classes
};

struct ClassShape {
    std::string name;  // as .NET writes it, e.g. "Outer+Inner"
    std::vector<MemberShape> members;
};

struct Schema {
    std::vector<ClassShape> classes;
    std::uint32_t rootClass = 0;  // the root is a list of this class
    // Written into every file; a file under another library name reads the same.
    std::string library;
};

// A reference: a node index, or kNull.
using Ref = std::int32_t;
inline constexpr Ref kNull = -1;

// List`1 of one class: its items array (never null), _size and _version.
struct ListNode {
    std::uint32_t elementClass = 0;
    Ref items = kNull;
    std::int32_t size = 0;
    std::int32_t version = 0;
};

// A single-dimension array of class references. Only its non-null entries
// are kept, by rising index: a run of nulls costs five bytes in a file
// whatever its length, so a dense copy would not be bounded by the file.
struct ArrayNode {
    struct Entry {
        std::int32_t index;
        Ref target;
    };
    std::uint32_t elementClass = 0;
    std::int32_t length = 0;
    std::vector<Entry> entries;
};

// An object of a schema class: one value per member, in the schema's order;
// an Int32 as itself, a Boolean as 0 or 1, a List member as a Ref.
struct ObjectNode {
    std::uint32_t classIndex = 0;
    std::vector<std::int32_t> values;
};

using Node = std::variant<ListNode, ArrayNode, ObjectNode>;

struct Graph {
    std::vector<Node> nodes;
    Ref root = kNull;  // a ListNode of Schema::rootClass
};

// "System.Collections.Generic.List`1[[<className>, <library>]]".
std::string listTypeName(const std::string& className, const std::string& library);

}  // namespace platform::nrbf
