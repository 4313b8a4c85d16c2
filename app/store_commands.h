// `velnor store dump` and `velnor store set`: the settings store from the
// command line, for players' support and for tests.
#pragma once

#include <string>

namespace app {

// Prints the whole store as one JSON object, keys sorted; floats keep a
// fractional part ("100.0") so that they read back as floats.
int storeDump(const std::string& dataDir);
// type is "int", "float" or "text".
int storeSet(const std::string& dataDir, const std::string& key, const std::string& type, const std::string& value);

}  // namespace app
