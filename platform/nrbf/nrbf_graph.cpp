/*
 * Wraps a class name and a library name into one list type name.
 */
#include "platform/nrbf/nrbf_graph.h"

namespace platform::nrbf {

std::string listTypeName(const std::string& className, const std::string& library) {
    return "System.Collections.Generic.List`1[[" + className + ", " + library + "]]";
}

}  // namespace platform::nrbf
