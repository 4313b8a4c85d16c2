// Writes a Graph as .NET's BinaryFormatter writes the same objects: the
// header, the library before the first record that names it, then every
// object in the order it was first referenced (breadth-first from the root),
// the first object of each class with its member names and types and the
// later ones by reference to it, runs of null array slots merged, and the
// objects numbered as BinaryFormatter numbers them.
#pragma once

#include "platform/nrbf/nrbf_graph.h"

#include <cstdint>
#include <vector>

namespace platform::nrbf {

// The graph must be well formed for the schema (what the reader gives, or
// what a caller built the same way); a bad reference throws std::logic_error.
std::vector<std::uint8_t> writeGraph(const Graph& graph, const Schema& schema);

}  // namespace platform::nrbf
