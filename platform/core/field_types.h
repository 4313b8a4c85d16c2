// Field types that scene files can set, beyond numbers, texts, vectors,
// colours and references.
#pragma once

#include "platform/core/refs.h"

#include <cstdint>
#include <string>

namespace platform {

// Layers 0..31; a scene file writes a mask as a list of layer numbers.
struct LayerMask {
    std::uint32_t bits = 0xffffffffu;
    bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    bool operator==(const LayerMask&) const = default;
};

// An interface event: calls `method` on the object `target`, with an optional
// text argument, e.g. a button's click. Written in a scene file as
// {"target": "Canvas/Panel", "method": "ChangeScene", "argument": "..."}.
struct EventBinding {
    ObjectRef target;
    std::string method;
    std::string argument;
    bool hasArgument = false;
};

}  // namespace platform
