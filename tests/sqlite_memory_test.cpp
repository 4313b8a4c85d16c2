// How much memory SQLite holds for the settings store: its file is a few
// pages, so its connections should hold about that many, not a cache
// handed out whole at the first read.

#include "platform/sqlite/sqlite_memory.h"
#include "platform/core/log.h"
#include "platform/core/settings_store.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "support/store_files.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

// The page size of the file: existing stores keep theirs, new ones take the store's.
class SqliteMemory : public ::testing::TestWithParam<int> {};

TEST_P(SqliteMemory, AStoreOfAPlayedGameHoldsLittleMoreThanItsPages) {
    // The page cache is set before SQLite starts; a process that used
    // SQLite before this test (the whole binary run at once, not by ctest)
    // would measure its own history.
    sqlite3_int64 now = 0, most = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &most, 0);
    if (most > 0) GTEST_SKIP() << "SQLite was used before this test in this process; run it alone";
    platform::installSqliteMemory();
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);  // counted here, whatever the game chooses

    const int pageSize = GetParam();
    testsupport::TestFolder dir;
    const std::filesystem::path file = dir.path() / "settings.db";
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        const std::string make = "PRAGMA page_size=" + std::to_string(pageSize) +
                                 "; CREATE TABLE settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) "
                                 "WITHOUT ROWID;";
        EXPECT_EQ(sqlite3_exec(raw, make.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &most, 1);  // from here on

    platform::MemoryLog log;
    const auto& keys = storetest::playedKeys();
    {
        // As a run writes it: a few values a frame, then the flush on the way out.
        platform::SettingsStore store(platform::openSqliteStore(file, log));
        for (int frame = 0; frame < 200; ++frame) {
            store.setInt(keys[static_cast<std::size_t>(frame) % keys.size()], frame);
            store.setString("loginName", "player " + std::to_string(frame));
            store.endFrame();
        }
        store.flush();
    }
    // Opened again, as the next run does: checked, read whole, written.
    platform::SettingsStore again(platform::openSqliteStore(file, log));
    EXPECT_EQ(again.getInt(keys[199 % keys.size()], -1), 199);
    again.setInt("life", 3);
    again.endFrame();
    EXPECT_TRUE(log.entries.empty()) << log.entries.front().text;

    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &most, 0);
    EXPECT_GT(now, 0);  // the count runs
    // Two connections at a time (the game's and its checkpointer's) of a
    // two-page file, with their statements and schemas: 141 KB with 1 KB
    // pages, 171 KB with 4 KB ones. A 20-page cache taken by each connection
    // at its first read came to 275 KB and 400 KB.
    EXPECT_LT(most, 160 * 1024 + 10 * pageSize);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, SqliteMemory, ::testing::Values(1024, 4096));

}  // namespace
