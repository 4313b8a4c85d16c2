// `velnor store dump` and `velnor store set`: the settings store from the
// command line, for players' support and for tests.
#pragma once

#include <string>

namespace app {

// Prints the whole store as one JSON object, keys sorted; floats keep a
// fractional part ("100.0") so that they read back as floats, and NaN and
// the infinities are the strings "nan", "inf" and "-inf". Only reads: a
// missing store is {}, a damaged one what can be read of it. 0, or 1 when
// the store reported a problem; 2 for a data folder that cannot be named.
int storeDump(const std::string& dataDir);
// type is "int", "float" (finite) or "text". 0 once the value reads back
// from the file; 1 when it was not saved; 2 for a bad argument.
int storeSet(const std::string& dataDir, const std::string& key, const std::string& type, const std::string& value);

}  // namespace app
