// SQLite's heap. Debian's SQLite is built without lookaside memory, so every
// statement step takes small blocks from malloc (five for a frame's commit of
// one value). Installed, SQLite's blocks come from free lists that keep
// what SQLite gives back (platform/core/block_pool.h): once the store has
// committed, a commit of the same shape touches the process heap no more.
//
// Process-wide: it must be installed before SQLite starts (the first
// connection), which the store's backend does; installed later, SQLite keeps
// the system heap and this says so by returning false.
#pragma once

namespace platform {

bool installSqliteMemory();

}  // namespace platform
