// Reads a file of the family nrbf_graph.h describes, for files from anywhere.
//
// Only the records that such a graph needs are accepted: the header, one or
// more libraries, class records with member types (a list's as a system
// class, an object's with its library), class records by metadata id,
// single-dimension class arrays, member references, nulls and runs of
// nulls, and the end record. Every class must be one of the schema's (or a
// list of one), with its members in the schema's order and types; the
// library name is not checked. Every object id is used once, every
// reference resolves to an object of the type its place needs, the root is a
// list of the schema's root class, every object is reachable from it and
// none is reached from itself.
//
// Cost: one pass over the bytes; every length is checked against the bytes
// left before anything is allocated for it, records are never nested, and
// the graph's size is bounded by the file's (null runs are not expanded,
// and the lists' sizes add up to at most the file's byte count). Object and
// library ids may not exceed the file's length (BinaryFormatter's never do),
// so that they index plain tables.
#pragma once

#include "platform/nrbf/nrbf_graph.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::nrbf {

// Why a file was refused, and where.
struct Refusal {
    std::size_t offset = 0;
    std::string what;
    // "<what> at byte <offset> (0x<offset>)"
    std::string message() const;
};

struct ReadResult {
    Graph graph;
    std::optional<Refusal> refusal;  // set: graph is empty
    bool ok() const { return !refusal; }
};

ReadResult readGraph(std::span<const std::uint8_t> bytes, const Schema& schema);

}  // namespace platform::nrbf
