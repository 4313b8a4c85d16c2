// The settings store on its SQLite backend, driven through SettingsStore the
// way the engine drives it.

#include "platform/core/log.h"
#include "platform/core/settings_store.h"
#include "platform/sqlite/sqlite_store_backend.h"
#include "support/store_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::MemoryLog;
using platform::SettingsStore;
using platform::SqliteStoreBackend;
using platform::SqliteStoreOptions;
using platform::StoredEntry;
using platform::StoredValue;
using storetest::breakKeyOrder;
using storetest::playedKeys;
using storetest::RawDb;
using storetest::readBytes;
using storetest::runInChild;
using storetest::snapshot;
using storetest::writeBytes;

// Checkpoints only when a test asks for them, and short lock waits.
SqliteStoreOptions quietOptions() {
    SqliteStoreOptions options;
    // None of these tests makes a million commits or runs for an hour, so neither checkpoint
    // trigger fires unless a test lowers one. What a frame commits therefore stays in the WAL
    // until the store closes.
    options.checkpointEveryCommits = 1000000;
    options.checkpointEvery = std::chrono::hours(1);
    // A test that holds the write lock on purpose makes each commit wait this long before it gives
    // up.
    options.lockWait = std::chrono::milliseconds(10);
    return options;
}

// For failure messages. A value holds one of the three kinds, so one branch prints. A float shows
// its bits as well, since -0 and 0 are easily confused: -0.0f gives "float -0 (bits 0x80000000)".
// A text shows its length alone, because one test value is 120000 bytes long.
std::string show(const StoredValue& value) {
    std::ostringstream out;
    if (const auto* i = std::get_if<std::int32_t>(&value)) out << "int " << *i;
    if (const auto* f = std::get_if<float>(&value))
        out << "float " << *f << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(*f) << ")";
    if (const auto* s = std::get_if<std::string>(&value)) out << "text of " << s->size() << " bytes";
    return out.str();
}

// Floats compare by their bits (so -0 is not 0), any NaN matches any NaN.
bool sameValue(const StoredValue& a, const StoredValue& b) {
    // The int 1 and the float 1.0 count as different, so a value that came back as another kind is
    // noticed. The check also has to come first because std::get<float>(b) throws when b holds
    // something else.
    if (a.index() != b.index()) return false;
    if (const auto* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        // NaN is unequal to itself, and SQLite stores a bound NaN as NULL, so its exact bits
        // cannot be expected back from a file.
        if (std::isnan(*fa)) return std::isnan(fb);
        // With == the values 0.0f and -0.0f would be equal; their bits are 0x00000000 and
        // 0x80000000.
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(fb);
    }
    return a == b;
}

// Orders the entries by key, so a test can look one up and compare sizes without depending on the
// order entries() gives. Of two entries with the same key, emplace keeps the first.
std::map<std::string, StoredValue> asMap(const SettingsStore& store) {
    std::map<std::string, StoredValue> out;
    for (auto& entry : store.entries()) out.emplace(std::move(entry.key), std::move(entry.value));
    return out;
}

// Gives each test an empty folder and one log that all stores made by open() share. Errors
// therefore add up over every open in a test, and a count that stays the same after a reopen shows
// that the reopen logged nothing. Stores are locals of the test body, so they close before
// TearDown removes the folder and before log_ goes away.
class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterized tests contain slashes, as in "Causes/CommitFailureTest". Left in,
        // they would be path separators and spread the test over nested folders.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // The process id keeps tests apart when several processes run at once, and the test name
        // keeps those of one process apart.
        dir_ = fs::temp_directory_path() / ("velnor-store-" + std::to_string(getpid()) + "-" + name);
        // Process ids are reused, so a run that died before TearDown may have left a folder of
        // this name with an old store in it.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }

    void TearDown() override {
        // Cleanup uses the overloads that report through ec, because the others throw and would
        // turn a leftover file into a test failure of its own.
        std::error_code ec;
        // Some tests take write permission from folders or all permissions from a file. Entries
        // cannot be removed from a folder its owner may not write, so the rights come back first.
        // The iterator enters a folder on the step after visiting it, by which time the loop has
        // already opened that folder up.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path file() const { return dir_ / "settings.db"; }
    // SQLite puts the write-ahead log beside the database under the same name plus "-wal". It
    // exists while a connection is open in WAL mode, or after a process died without closing.
    fs::path withWal() const { return dir_ / "settings.db-wal"; }

    // Every store opened here works on the same file. A test that needs the state after a clean
    // close must let the pointer go out of scope before it opens again or looks at the file's
    // bytes.
    std::unique_ptr<SettingsStore> open(const SqliteStoreOptions& options = quietOptions()) {
        return std::make_unique<SettingsStore>(platform::openSqliteStore(file(), log_, options));
    }

    // Returns copies in the order they were logged, so errors()[0] is the first error of the whole
    // test, whichever store wrote it. Entries that are not errors are left out; tests that want a
    // silent run check log_.entries instead.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& entry : log_.entries)
            if (entry.isError) out.push_back(entry.text);
        return out;
    }

    std::string errorText() const {
        std::string out;
        for (const auto& line : errors()) out += line + "\n";
        return out;
    }

    fs::path dir_;
    MemoryLog log_;
};

TEST_F(SqliteStoreTest, FreshStoreInMissingFoldersStartsEmptyAndLasts) {
    // SetUp makes just dir_, so the store has to create both "a" and "b" before SQLite can make
    // the file.
    const fs::path nested = dir_ / "a" / "b" / "settings.db";
    {
        SettingsStore store(platform::openSqliteStore(nested, log_));
        EXPECT_EQ(store.getInt("level", 3), 3);
        EXPECT_EQ(store.getFloat("volume", 0.75f), 0.75f);
        EXPECT_EQ(store.getString("name", "无名"), "无名");
        // Checked after the reads above: getting a value with a default must not store that
        // default.
        EXPECT_FALSE(store.has("level"));
        EXPECT_TRUE(store.entries().empty());
        store.setInt("level", 4);
        store.endFrame();
    }
    EXPECT_TRUE(fs::is_regular_file(nested));
    // The first store was closed by the end of its block, so the 4 read next comes from the file
    // and not from shared memory.
    SettingsStore again(platform::openSqliteStore(nested, log_));
    EXPECT_EQ(again.getInt("level", 3), 4);
    // The whole log is checked, not just its errors: a missing file is the normal first start and
    // deserves no line at all.
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

TEST_F(SqliteStoreTest, ValuesOfEveryKindSurviveReopen) {
    // The ends of each kind's range, plus values that a careless path through SQL or C strings
    // would change. The text with an embedded NUL is built with an explicit length of 3, since a
    // plain literal would end after "a". The quoted text and keys would break a statement put
    // together by pasting.
    const std::vector<StoredEntry> values = {
        {"int.zero", std::int32_t{0}},
        {"int.negative", std::int32_t{-42}},
        {"int.min", std::numeric_limits<std::int32_t>::min()},
        {"int.max", std::numeric_limits<std::int32_t>::max()},
        {"float.746", 7.46f},
        {"float.negative", -1234.5678f},
        {"float.negativeZero", -0.0f},
        {"float.smallest", std::numeric_limits<float>::denorm_min()},
        {"float.largest", std::numeric_limits<float>::max()},
        {"float.minusInfinity", -std::numeric_limits<float>::infinity()},
        {"float.nan", std::numeric_limits<float>::quiet_NaN()},
        {"text.chinese", std::string("你好，世界！第一关：森林")},
        {"text.empty", std::string()},
        {"text.embeddedNul", std::string("a\0b", 3)},
        {"text.sqlish", std::string("it's \"quoted\"'); DROP TABLE settings; --")},
        {"text.long",
         [] {
             // Two characters of three UTF-8 bytes each, 20000 times, make 120000 bytes. That is
             // far more than one database page, so SQLite has to spread the value over a chain of
             // overflow pages.
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "关卡";
             return s;
         }()},
        {"键：中文", std::int32_t{7}},
        {"key with 'quotes'", std::int32_t{8}},
    };
    {
        auto store = open();
        for (const auto& [key, value] : values) {
            // The typed setters are the way in, so each value goes through the one for its kind;
            // exactly one of the three conditions holds.
            if (const auto* i = std::get_if<std::int32_t>(&value)) store->setInt(key, *i);
            if (const auto* f = std::get_if<float>(&value)) store->setFloat(key, *f);
            if (const auto* s = std::get_if<std::string>(&value)) store->setString(key, *s);
        }
        // Many keys in one commit too.
        for (int i = 0; i < 500; ++i) store->setInt("bulk." + std::to_string(i), i * 3);
        store->endFrame();
    }
    auto store = open();
    const auto loaded = asMap(*store);
    // The 18 values above and the 500 bulk keys make 518. The size check also catches entries that
    // nobody wrote, which the lookups below would miss.
    EXPECT_EQ(loaded.size(), values.size() + 500);
    for (const auto& [key, want] : values) {
        const auto it = loaded.find(key);
        // Stops the test here, because the next line dereferences the iterator.
        ASSERT_NE(it, loaded.end()) << key;
        EXPECT_TRUE(sameValue(it->second, want)) << key << ": got " << show(it->second) << ", want " << show(want);
    }
    for (int i = 0; i < 500; ++i) EXPECT_EQ(store->getInt("bulk." + std::to_string(i), -1), i * 3);
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

TEST_F(SqliteStoreTest, LaterWritesReplaceEarlierOnesEvenOfAnotherKind) {
    {
        auto store = open();
        store->setInt("score", 1);
        store->endFrame();
        store->setInt("score", 2);
        store->endFrame();
        // Changes the kind of a key that is already in the file. The type column must change along
        // with the value, or the text would come back under the type of an int.
        store->setString("score", "二");
        store->setFloat("speed", 1.5f);
        store->endFrame();
        store->setInt("speed", 9);
        store->endFrame();
    }
    auto store = open();
    EXPECT_EQ(store->getString("score", "?"), "二");
    EXPECT_EQ(store->getInt("score", -1), -1);  // a text now, so ints read the default
    EXPECT_EQ(store->getInt("speed", -1), 9);
    // Seven writes to two keys leave two entries: a later write replaces the row and does not add
    // another.
    EXPECT_EQ(store->entries().size(), 2u);
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

TEST_F(SqliteStoreTest, WritesAreReadAtOnceAndReachOtherConnectionsAtEndFrame) {
    struct Case {
        const char* key;
        StoredValue value;
        const char* type;     // the type column
        const char* storage;  // typeof(value)
        const char* text;     // the value as SQLite prints it
    };
    // The expected texts are what SQLite prints. The float 7.46f is really 7.460000038146973 once
    // widened to a double, and 15 significant digits of that give 7.46000003814697.
    const Case cases[] = {
        {"lives", std::int32_t{-3}, "0", "integer", "-3"},
        {"volume", 7.46f, "1", "real", "7.46000003814697"},
        {"name", std::string("小明"), "2", "text", "小明"},
    };
    auto store = open();
    // A second connection sees committed rows and nothing else, so it can tell what is still
    // waiting in the store's memory from what has reached the file.
    RawDb other(file());
    ASSERT_TRUE(other.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (const auto* i = std::get_if<std::int32_t>(&c.value)) store->setInt(c.key, *i);
        if (const auto* f = std::get_if<float>(&c.value)) store->setFloat(c.key, *f);
        if (const auto* s = std::get_if<std::string>(&c.value)) store->setString(c.key, *s);
        // Read before endFrame, so the value comes from the store's memory.
        EXPECT_TRUE(sameValue(asMap(*store).at(c.key), c.value));
        const std::string query =
            std::string("SELECT type, typeof(value), value FROM settings WHERE key = '") + c.key + "'";
        // An empty result means there is no such row yet.
        EXPECT_TRUE(other.row(query).empty()) << "written before endFrame";
        store->endFrame();
        EXPECT_EQ(other.row(query), (std::vector<std::string>{c.type, c.storage, c.text}));
    }
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

TEST_F(SqliteStoreTest, AnotherProcessSeesAFrameCommitWhileTheStoreIsOpen) {
    // The child is forked before this process opens anything, so it shares
    // no SQLite state; it waits for the commit, then opens its own store.
    int ready[2];
    // The pipe carries a single byte that says the commit is done. Without it the child could open
    // the file before there is anything to see.
    ASSERT_EQ(pipe(ready), 0);
    const fs::path path = file();
    int status = 0;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child must close its copy of the write end. Otherwise its read would not see end of
        // file if the parent went away without writing, and it would wait forever.
        close(ready[1]);
        char go = 0;
        if (read(ready[0], &go, 1) != 1) _exit(3);
        MemoryLog childLog;
        SettingsStore store(platform::openSqliteStore(path, childLog, quietOptions()));
        const bool seen = store.getInt("coins", 0) == 250 && store.getString("hat", "") == "红帽子";
        // _exit skips destructors and exit handlers, so the child neither carries on with the test
        // program nor removes the folder the parent is using. Status 1 means wrong values or a log
        // line, 3 means the signal did not come.
        _exit(seen && childLog.entries.empty() ? 0 : 1);
    }
    close(ready[0]);
    {
        auto store = open();
        store->setInt("coins", 250);
        store->setString("hat", "红帽子");
        store->endFrame();
        // Sent after endFrame and without a flush, so what the child finds is the work of an
        // ordinary frame commit.
        EXPECT_EQ(write(ready[1], "g", 1), 1);
        close(ready[1]);
        // The wait is inside the block to keep the parent's store open while the child reads.
        // After the block the close would have folded everything into the main file, and the test
        // would prove less.
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

// Forks a child that opens the store at path, runs play on it and kills
// itself: no destructor and no flush run. True when it died that way.
bool playAndGetKilled(const fs::path& path, const std::function<void(SettingsStore&)>& play) {
    // The child gets a store of its own, and the caller must have none open on this path when it
    // forks: SQLite connections may not be carried across a fork.
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        MemoryLog childLog;
        // The quiet options keep the checkpoint thread from folding commits into the main file, so
        // they are still in the WAL when the child dies.
        SettingsStore store(platform::openSqliteStore(path, childLog, quietOptions()));
        play(store);
        // SIGKILL cannot be caught or delayed, so the store's destructor has no chance to commit
        // or to close the database.
        raise(SIGKILL);
        // Reached only if the signal could not be raised. The parent then sees a normal exit and
        // returns false.
        _exit(5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(SqliteStoreTest, FramesCommittedBeforeAKillSurviveIt) {
    ASSERT_TRUE(playAndGetKilled(file(), [](SettingsStore& store) {
        // These commits are not synced, yet they outlive the process: once written they belong to
        // the operating system, and a killed process does not take them along. A power cut would
        // be another matter.
        for (std::int32_t frame = 1; frame <= 50; ++frame) {
            store.setInt("frame", frame);
            store.endFrame();
        }
        store.setFloat("best", 7.46f);
        store.setString("title", "勇者");
        store.setInt("lives", -2);
        store.endFrame();
        store.setInt("afterLastFrame", 1);
    }));
    // A clean close folds the WAL into the file and removes it; a kill leaves it.
    EXPECT_GT(fs::file_size(withWal()), 0u);

    auto store = open();
    // The last of the 50 frames, which shows that opening the store picked up the whole WAL and
    // not just its beginning.
    EXPECT_EQ(store->getInt("frame", 0), 50);
    EXPECT_EQ(store->getFloat("best", 0.0f), 7.46f);
    EXPECT_EQ(store->getString("title", ""), "勇者");
    EXPECT_EQ(store->getInt("lives", 0), -2);
    // "afterLastFrame" was never committed; it may or may not be there.
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

// Counts syncs through a VFS that wraps the default one, and can refuse
// writes as a full disk would.
class SyncCountingVfs {
public:
    // Copies the default VFS and replaces xOpen alone, so deleting, locking paths, time and the
    // rest still go to the original functions. The last argument of the register call makes the
    // copy the default, so databases opened from then on pass through it. A test must therefore
    // create this object before its store.
    SyncCountingVfs() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "sync-counting";
        // SQLite allocates this many bytes for each file it opens. The block holds our File first
        // and the real file right behind it, so both sizes are needed; with less, the real xOpen
        // would write past the end.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pNext = nullptr;
        vfs_.xOpen = &SyncCountingVfs::vOpen;
        instance_ = this;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Puts the real VFS back as the default. Files opened through this object must be closed by
    // now, since their methods still use instance_. The tests get that by declaring it before the
    // store, because locals are destroyed in reverse order.
    ~SyncCountingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
        instance_ = nullptr;
    }
    // SQLite keeps the address of vfs_, and instance_ points at this object, so a copy would be
    // registered nowhere.
    SyncCountingVfs(const SyncCountingVfs&) = delete;
    SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

    // Atomic because the store's checkpoint thread uses the same VFS while the test reads or sets
    // these.
    std::atomic<int> walSyncs{0};
    std::atomic<bool> diskFull{false};

private:
    // SQLite sees just the sqlite3_file at the start, so base has to be the first member for the
    // casts between the two to hold.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool isWal;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
        auto* f = reinterpret_cast<File*>(file);
        // SQLite calls xClose on a file whose pMethods is set, even when the open failed. It
        // starts as null and is set below only if the real file got its methods, so a close is
        // passed on exactly when the real file expects one.
        f->base.pMethods = nullptr;
        // The real file lives directly after this File, in the extra room that szOsFile asked for.
        f->real = reinterpret_cast<sqlite3_file*>(f + 1);
        // SQLite says in the open flags what a file is for, so the name need not be examined.
        f->isWal = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = instance_->real_->xOpen(instance_->real_, name, f->real, flags, outFlags);
        if (f->real->pMethods) f->base.pMethods = &methods_;
        return rc;
    }
    static int vClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int vRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), p, n, at);
    }
    static int vWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
        // Refused before anything is written, and for every file, not just the WAL. Reads, syncs
        // and locks go on working, which is how a full disk behaves.
        if (instance_->diskFull.load()) return SQLITE_FULL;
        return real(f)->pMethods->xWrite(real(f), p, n, at);
    }
    static int vTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int vSync(sqlite3_file* f, int flags) {
        // Syncs of the database file during a checkpoint are passed on uncounted, because the
        // tests ask about the cost of commits.
        if (reinterpret_cast<File*>(f)->isWal) ++instance_->walSyncs;
        return real(f)->pMethods->xSync(real(f), flags);
    }
    static int vFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int vLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int vUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int vReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int vControl(sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int vSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int vDevice(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    // WAL mode keeps its index in shared memory, so these four calls have to reach the real VFS.
    // Without them SQLite could not share a WAL database between connections.
    static int vShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int vShmLock(sqlite3_file* f, int offset, int n, int flags) {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void vShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int vShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }

    // The entries follow the order of SQLite's struct. Version 2 includes the shared-memory calls
    // that WAL needs but not the two memory-mapping ones of version 3, so those stay null and
    // every read comes through vRead.
    static constexpr sqlite3_io_methods methods_ = {
        2,         &vClose,      &vRead,     &vWrite,   &vTruncate,   &vSync,   &vFileSize,
        &vLock,    &vUnlock,     &vReserved, &vControl, &vSectorSize, &vDevice, &vShmMap,
        &vShmLock, &vShmBarrier, &vShmUnmap, nullptr,   nullptr};

    // SQLite calls plain functions that carry no pointer to this object, so they find it here.
    // That allows one such object at a time.
    static inline SyncCountingVfs* instance_ = nullptr;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
};

TEST_F(SqliteStoreTest, OnlyDurableCommitsSyncTheWal) {
    SyncCountingVfs vfs;
    auto store = open();
    // Each call counts from 0 again, and the call before it ended on 2 or 19, so the first frame
    // also brings a changed value. Every frame has something to commit, and a count of zero syncs
    // cannot come from idle frames.
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            store->setInt("frame", i);
            store->endFrame();
        }
    };
    frames(3);  // the first frame writes the WAL header, which is synced once
    // Drops the sync of the WAL header, so the next count covers nothing but ordinary frames.
    vfs.walSyncs = 0;
    frames(20);
    EXPECT_EQ(vfs.walSyncs.load(), 0) << "frame commits must not sync";

    store->setString("checkpointName", "第二关");
    store->flush();
    // At least one, not exactly one: how many syncs a durable commit takes is SQLite's affair.
    EXPECT_GE(vfs.walSyncs.load(), 1) << "a flush with changes syncs";

    vfs.walSyncs = 0;
    frames(20);
    EXPECT_EQ(vfs.walSyncs.load(), 0) << "frames after a flush are back to not syncing";

    store->flush();  // nothing dirty, but the 20 frames above are not yet durable
    EXPECT_GE(vfs.walSyncs.load(), 1) << "a flush with nothing new still syncs earlier frames";

    // A third party's view: the flushed value is committed for other connections, not just synced.
    RawDb other(file());
    EXPECT_EQ(other.row("SELECT value FROM settings WHERE key = 'checkpointName'"), std::vector<std::string>{"第二关"});
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

enum class Failure { OtherWriterHoldsTheLock, DiskFull };

// GoogleTest finds this by argument type. The text also becomes part of the test name through
// PrintToString below, so it may hold letters, digits and underscores only.
void PrintTo(Failure f, std::ostream* out) {
    *out << (f == Failure::DiskFull ? "DiskFull" : "OtherWriterHoldsTheLock");
}

class CommitFailureTest : public SqliteStoreTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(CommitFailureTest, IsLoggedAndItsValuesGoInWithTheNextCommit) {
    // Comes before the store, whose files have to open through it. It is in place for both causes,
    // but just the full disk uses it.
    SyncCountingVfs vfs;
    {
        auto store = open();
        store->setInt("before", 1);
        // A commit that works, so the file and its table exist and what fails later is the commit
        // itself and not the opening.
        store->endFrame();
        ASSERT_TRUE(errors().empty()) << errorText();

        RawDb other(file());
        ASSERT_TRUE(other.ok());
        if (GetParam() == Failure::OtherWriterHoldsTheLock) {
            // Takes the write lock at once without writing anything. Other connections can still
            // read, but the store's commit waits its 10 ms and then gets SQLITE_BUSY.
            ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        }
        if (GetParam() == Failure::DiskFull) vfs.diskFull = true;

        store->setInt("during", 2);
        store->setString("name", "失败");
        store->endFrame();
        store->flush();
        // One line for each attempt: endFrame fails with the two values, they stay queued, and
        // flush fails on the same two.
        ASSERT_EQ(errors().size(), 2u) << errorText();
        EXPECT_NE(errors()[0].find("could not commit 2 values"), std::string::npos) << errorText();
        EXPECT_NE(errors()[0].find(file().string()), std::string::npos) << errorText();
        EXPECT_EQ(store->getInt("during", 0), 2);  // memory is unaffected

        if (GetParam() == Failure::OtherWriterHoldsTheLock) {
            ASSERT_EQ(other.exec("ROLLBACK"), SQLITE_OK);
        }
        vfs.diskFull = false;
        // This commit carries three values: "after" and the two that have been waiting since the
        // failed frame. The reopened store below checks that all of them arrived.
        store->setInt("after", 3);
        store->endFrame();
        EXPECT_EQ(errors().size(), 2u) << errorText();
    }
    auto store = open();
    EXPECT_EQ(store->getInt("before", 0), 1);
    EXPECT_EQ(store->getInt("during", 0), 2);
    EXPECT_EQ(store->getString("name", ""), "失败");
    EXPECT_EQ(store->getInt("after", 0), 3);
    // The log is shared with the first store, so the same two errors are still there and the
    // reopen added none.
    EXPECT_EQ(errors().size(), 2u) << errorText();
}

INSTANTIATE_TEST_SUITE_P(Causes, CommitFailureTest,
                         ::testing::Values(Failure::OtherWriterHoldsTheLock, Failure::DiskFull),
                         [](const ::testing::TestParamInfo<Failure>& p) { return ::testing::PrintToString(p.param); });

// Whether text is in the database file itself, not just in its WAL.
bool inMainFile(const fs::path& path, const std::string& text) {
    // SQLite stores text as its plain bytes, so a short value can be found in the file without
    // opening it. Opening it would prove nothing here, because a connection also reads what is
    // still in the WAL.
    return readBytes(path).find(text) != std::string::npos;
}

struct CheckpointCase {
    const char* name;
    std::uint32_t everyCommits;
    std::chrono::milliseconds every;
    // Counts all commits, including the one that writes the marker.
    int commits;
    bool expectCheckpoint;
};

void PrintTo(const CheckpointCase& c, std::ostream* out) { *out << c.name; }

class CheckpointTest : public SqliteStoreTest, public ::testing::WithParamInterface<CheckpointCase> {};

TEST_P(CheckpointTest, RunsOnTheBackgroundThreadOnlyWhenDue) {
    const CheckpointCase& c = GetParam();
    SqliteStoreOptions options = quietOptions();
    options.checkpointEveryCommits = c.everyCommits;
    options.checkpointEvery = c.every;
    const std::string marker = "marker-须弥-" + std::to_string(getpid());
    {
        auto store = open(options);
        store->setString("marker", marker);
        store->endFrame();
        // Starts at 1 because the marker was the first commit. With 5 commits this loop makes 4,
        // and the fifth commit in all is the one that reaches the limit of 5.
        for (int i = 1; i < c.commits; ++i) {
            store->setInt("frame", i);
            store->endFrame();
        }
        bool found = false;
        // The checkpoint runs on another thread, so the test polls for up to five seconds. When
        // none is expected the deadline is now, and the loop looks once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.expectCheckpoint ? 5 : 0);
        do {
            found = inMainFile(file(), marker);
            if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (!found && std::chrono::steady_clock::now() < deadline);
        if (!c.expectCheckpoint) {
            // Gives a checkpoint that should not happen some time to show itself. A single look
            // right after the last commit could be too early to catch it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            found = inMainFile(file(), marker);
        }
        EXPECT_EQ(found, c.expectCheckpoint);
    }
    // Closing always checkpoints, and the last connection removes the WAL.
    EXPECT_TRUE(inMainFile(file(), marker));
    // The file going away means the store left no connection open, the checkpoint thread's
    // included.
    EXPECT_FALSE(fs::exists(withWal()));
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

// Each positive case can be set off by one trigger alone, because the other is at a million
// commits or an hour. If a trigger stopped working, its own case would fail.
INSTANTIATE_TEST_SUITE_P(Triggers, CheckpointTest,
                         ::testing::Values(CheckpointCase{"AfterEnoughCommits", 5, std::chrono::hours(1), 5, true},
                                           CheckpointCase{"AfterEnoughTime", 1000000, std::chrono::milliseconds(20), 1,
                                                          true},
                                           // Past SQLite's own 1000-frame threshold: proves it is off.
                                           CheckpointCase{"NotBeforeDue", 1000000, std::chrono::hours(1), 1200, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct PageSizeCase {
    const char* name;
    const char* madeWith;  // SQL that makes the file before the store opens it; empty: no file
    int pageSize;          // the page size the file must have
};

void PrintTo(const PageSizeCase& c, std::ostream* out) { *out << c.name; }

class PageSizeTest : public SqliteStoreTest, public ::testing::WithParamInterface<PageSizeCase> {};

// A frame commit appends one page to the WAL: a new store takes small pages,
// a store made earlier keeps its own and goes on working.
TEST_P(PageSizeTest, FrameCommitsAppendOnePageOfTheFilesSize) {
    const PageSizeCase& c = GetParam();
    // An empty string stands for no file, so its first character decides.
    if (*c.madeWith) {
        RawDb made(file());
        ASSERT_EQ(made.exec(c.madeWith), SQLITE_OK);
    }
    {
        auto store = open();
        if (*c.madeWith) {
            EXPECT_EQ(store->getString("old", ""), "旧值");
        }
        // The first commit is left out of the measurement, because it may also write the 32-byte
        // WAL header and other pages.
        store->setInt("frame", 0);
        store->endFrame();
        const auto before = fs::file_size(withWal());
        constexpr int kFrames = 20;
        for (int i = 1; i <= kFrames; ++i) {
            store->setInt("frame", i);
            store->endFrame();
        }
        // A WAL frame is a 24-byte header and one page.
        const auto perFrame = static_cast<std::uintmax_t>(c.pageSize) + 24;
        // Changing one number touches a single page. For 1024-byte pages 20 frames come to 20 x
        // 1048 = 20960 bytes, for 4096-byte pages to 20 x 4120 = 82400. The sum holds because no
        // checkpoint restarts the WAL in between.
        EXPECT_EQ(fs::file_size(withWal()) - before, kFrames * perFrame);
        // Set without endFrame on purpose: closing the store must commit what is still waiting,
        // and the last query below looks for it.
        store->setString("new", "新值");
    }
    RawDb other(file());
    EXPECT_EQ(other.row("PRAGMA page_size"), std::vector<std::string>{std::to_string(c.pageSize)});
    EXPECT_EQ(other.row("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(other.row("SELECT value FROM settings WHERE key = 'frame'"), std::vector<std::string>{"20"});
    EXPECT_EQ(other.row("SELECT value FROM settings WHERE key = 'new'"), std::vector<std::string>{"新值"});
    EXPECT_TRUE(log_.entries.empty()) << errorText();
}

// The two made files differ in journal mode. The one with a rollback journal has to be switched to
// WAL by the store, or there would be no WAL file to measure. The 2 in their row is the type of a
// text.
INSTANTIATE_TEST_SUITE_P(
    Files, PageSizeTest,
    ::testing::Values(PageSizeCase{"NewStore", "", 1024},
                      PageSizeCase{"WalStoreOf4KPages",
                                   "PRAGMA page_size=4096; PRAGMA journal_mode=WAL;"
                                   "CREATE TABLE settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) "
                                   "WITHOUT ROWID; INSERT INTO settings VALUES('old', 2, '旧值');",
                                   4096},
                      PageSizeCase{"RollbackJournalStoreOf4KPages",
                                   "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE;"
                                   "CREATE TABLE settings(key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) "
                                   "WITHOUT ROWID; INSERT INTO settings VALUES('old', 2, '旧值');",
                                   4096}),
    [](const auto& p) { return std::string(p.param.name); });

struct CorruptCase {
    const char* name;
    // Turns the file (a real store holding "old.*" keys) into a bad one.
    std::function<void(const fs::path&)> spoil;
    // A part of the message, enough to tell that this damage was recognized and not some other.
    const char* why;         // expected in the error line
    bool keepsSome = false;  // some of the old values can still be read
};

// Bytes that look random but are the same for the same size and seed, so a test can compute them
// again to compare instead of keeping them. The unsigned arithmetic wraps by definition. Taking
// the top byte matters, because the low bits of such a sequence repeat quickly. With seed 1 the
// first state is 1015568748, and its top byte is 60.
std::string garbage(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

class CorruptFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFileTest, IsMovedAsideAndAFreshStoreTakesItsPlace) {
    {
        auto store = open();
        // 400 values of 100 bytes fill many pages, so partial damage leaves some rows whole. The
        // letter follows from the number, as in 'b' for old.27, so a surviving value can be
        // checked from its key alone.
        for (int i = 0; i < 400; ++i)
            store->setString("old." + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
        store->endFrame();
    }
    ASSERT_TRUE(errors().empty()) << errorText();
    GetParam().spoil(file());
    // Read after the damage: this is what the moved file must still contain.
    const std::string badBytes = readBytes(file());
    const fs::path moved = dir_ / "settings.db.corrupt-1";

    {
        auto store = open();
        // Opening logs the one error. The values below are then read from the new store that took
        // the file's place.
        ASSERT_EQ(errors().size(), 1u) << errorText();
        const std::string line = errors()[0];
        EXPECT_NE(line.find(file().string() + " "), std::string::npos) << line;
        EXPECT_NE(line.find(GetParam().why), std::string::npos) << line;
        EXPECT_NE(line.find("moved it to " + moved.string()), std::string::npos) << line;

        // What could still be read came along, each value as it was.
        const auto kept = asMap(*store);
        for (const auto& [key, value] : kept) {
            // Takes the number back out of the key, 27 from "old.27", to work out which letter the
            // value must consist of.
            const int n = std::stoi(key.substr(key.find('.') + 1));
            EXPECT_TRUE(sameValue(value, std::string(100, static_cast<char>('a' + n % 26)))) << key;
        }
        if (GetParam().keepsSome) {
            EXPECT_FALSE(kept.empty());
            // The number in the message has to match what really arrived in the new store.
            EXPECT_NE(line.find("with the " + std::to_string(kept.size()) + " values that could be read"),
                      std::string::npos)
                << line;
        } else {
            EXPECT_TRUE(kept.empty());
        }
        store->setString("new", "新的开始");
        store->endFrame();
    }
    EXPECT_EQ(readBytes(moved), badBytes) << "the bad file is kept as it was";

    // The replacement is a good store in its own right: it opens without a second error and has
    // the value written after the move.
    auto store = open();
    EXPECT_EQ(store->getString("new", ""), "新的开始");
    EXPECT_EQ(errors().size(), 1u) << errorText();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"Garbage", [](const fs::path& f) { writeBytes(f, garbage(20000, 1)); }, "not a database"},
        CorruptCase{"ShortText", [](const fs::path& f) { writeBytes(f, "my save game\n"); }, "not a database"},
        CorruptCase{"Truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }, "malformed"},
        CorruptCase{"PagesOverwritten",
                    [](const fs::path& f) {
                        std::string bytes = readBytes(f);
                        const std::string junk = garbage(bytes.size() / 2, 7);
                        // The junk covers half the file, starting at a third. In a file of 60000
                        // bytes that is 20000 up to 50000, so the first page with the header still
                        // opens, and rows outside that stretch can be recovered.
                        bytes.replace(bytes.size() / 3, junk.size(), junk);
                        writeBytes(f, bytes);
                    },
                    "integrity_check: ", true},
        CorruptCase{"WrongTableShape",
                    [](const fs::path& f) {
                        // The real store has to go first, because its settings table would make
                        // the CREATE fail.
                        fs::remove(f);
                        RawDb db(f);
                        db.exec("CREATE TABLE settings(name TEXT, amount INTEGER)");
                    },
                    "columns (name, amount)"},
        CorruptCase{"SettingsIsAView",
                    [](const fs::path& f) {
                        fs::remove(f);
                        RawDb db(f);
                        // The view offers exactly the column names of the real table, so a check
                        // of the columns would pass. What differs is the kind of object.
                        db.exec("CREATE VIEW settings AS SELECT 'k' AS key, 0 AS type, 1 AS value");
                    },
                    "is a view"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SqliteStoreTest, CorruptFileIsMovedWithItsWalAndNeitherIsWrittenTo) {
    {
        auto store = open();
        for (int i = 0; i < 400; ++i) store->setString("old." + std::to_string(i), std::string(100, 'x'));
        store->endFrame();
    }
    // A killed session leaves commits in the WAL; then the file's last
    // pages go bad. Folding that WAL into the bad file would change it.
    ASSERT_TRUE(playAndGetKilled(file(), [](SettingsStore& store) {
        store.setInt("old.0", 1);
        store.endFrame();
    }));
    // Read after the kill, with no store open in between, since any clean close would fold the WAL
    // away and leave nothing to test.
    std::string bytes = readBytes(file());
    // The first half with the header stays good, so SQLite accepts the file as a database and the
    // damage shows up in the integrity check.
    bytes.replace(bytes.size() / 2, bytes.size() / 2, garbage(bytes.size() / 2, 9));
    writeBytes(file(), bytes);
    const std::string wal = readBytes(withWal());
    ASSERT_FALSE(wal.empty());

    { auto store = open(); }
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_NE(errors()[0].find("integrity_check"), std::string::npos) << errors()[0];
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-1"), bytes);
    // The WAL keeps its suffix after the new name. SQLite finds a WAL by the database's name, so
    // the moved pair still belongs together.
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-1-wal"), wal);
}

TEST_F(SqliteStoreTest, MovedFilesTakeTheFirstFreeNameWithTheirCompanions) {
    // An earlier bad file already sits at .corrupt-1 (only its WAL is left).
    writeBytes(dir_ / "settings.db.corrupt-1-wal", "older wal");
    // The file is no database, so the contents of its companions do not matter. They are short
    // texts that can be recognized after the move.
    writeBytes(file(), garbage(5000, 2));
    writeBytes(dir_ / "settings.db-wal", "wal bytes");
    writeBytes(dir_ / "settings.db-shm", "shm bytes");
    { auto store = open(); }
    // A number counts as taken when even one of its files exists. Using 1 again would have paired
    // the new bad file with the older WAL.
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-1-wal"), "older wal");
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-2"), garbage(5000, 2));
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-2-wal"), "wal bytes");
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-2-shm"), "shm bytes");

    // The store made in the meantime was closed cleanly, so this time there is a bad file without
    // companions. Numbers 1 and 2 are both taken, which leaves 3.
    writeBytes(file(), garbage(5000, 3));
    { auto store = open(); }
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-3"), garbage(5000, 3));
    EXPECT_EQ(readBytes(dir_ / "settings.db.corrupt-2"), garbage(5000, 2));
    ASSERT_EQ(errors().size(), 2u) << errorText();
    EXPECT_NE(errors()[1].find("settings.db.corrupt-3"), std::string::npos) << errors()[1];
}

TEST_F(SqliteStoreTest, ABrokenKeyOrderIsCaughtAtOpenAndLaterWritesLand) {
    const auto& keys = playedKeys();
    {
        auto store = open();
        // The values count from 1, so each tells which key it was stored under and none equals the
        // default 0 used in the reads below.
        for (std::size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], static_cast<std::int32_t>(i + 1));
        store->endFrame();
    }
    breakKeyOrder(file());
    {
        auto store = open();
        ASSERT_EQ(errors().size(), 1u) << errorText();
        const std::string line = errors()[0];
        EXPECT_NE(line.find("integrity_check: row not in PRIMARY KEY order"), std::string::npos) << line;
        EXPECT_NE(line.find("moved it to " + file().string() + ".corrupt-1"), std::string::npos) << line;
        EXPECT_NE(line.find("with the " + std::to_string(keys.size()) + " values that could be read"),
                  std::string::npos)
            << line;
        // Every value came along, the damaged key under the name it now has.
        EXPECT_FALSE(store->has("life"));
        // The damage turned the first key, "life", into "mife" without moving its row. The value 1
        // is the one the first key was given.
        EXPECT_EQ(store->getInt("mife", 0), 1);
        for (std::size_t i = 1; i < keys.size(); ++i)
            EXPECT_EQ(store->getInt(keys[i], 0), static_cast<std::int32_t>(i + 1)) << keys[i];
        // Writes every original key, including "life", which the new store does not have yet. In a
        // file with broken order some of these writes would miss their row.
        for (std::size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], static_cast<std::int32_t>(1000 + i));
        store->endFrame();
    }
    EXPECT_TRUE(fs::exists(dir_ / "settings.db.corrupt-1"));
    auto store = open();
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store->getInt(keys[i], 0), static_cast<std::int32_t>(1000 + i)) << keys[i] << " did not land";
    // All the original keys, with "life" written anew, and "mife" on top.
    EXPECT_EQ(store->entries().size(), keys.size() + 1);
    EXPECT_EQ(errors().size(), 1u) << errorText();
}

TEST_F(SqliteStoreTest, OfAKeyStoredTwiceTheRowALookupFindsIsCarriedOver) {
    const auto& keys = playedKeys();
    {
        auto store = open();
        for (std::size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], static_cast<std::int32_t>(i + 1));
        store->endFrame();
    }
    breakKeyOrder(file());
    {
        // A write made after the damage by a reader that trusted the file:
        // its lookup misses the old row, so a second one goes in.
        RawDb raw(file());
        // The conflict clause would update the old row if the lookup found it. Since the search
        // goes wrong in the broken order, the statement inserts instead, and the key now has two
        // rows.
        ASSERT_EQ(raw.exec("INSERT INTO settings(key, type, value) VALUES('loginName', 0, 999) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"),
                  SQLITE_OK);
        // The plus sign keeps SQLite from searching by key, so it reads every row and finds both.
        // The next query searches in the usual way and lands on the new one.
        ASSERT_EQ(raw.row("SELECT count(*) FROM settings WHERE +key = 'loginName'"), std::vector<std::string>{"2"});
        ASSERT_EQ(raw.row("SELECT value FROM settings WHERE key = 'loginName'"), std::vector<std::string>{"999"});
    }
    auto store = open();
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_EQ(store->getInt("loginName", 0), 999) << "the value written last";
    // The same number as at the start: "mife" stands in for "life", and the two "loginName" rows
    // became one entry.
    EXPECT_EQ(store->entries().size(), keys.size());
}

TEST_F(SqliteStoreTest, ValuesOnBothSidesOfALostPageAreCarriedOver) {
    // Pads to three digits, so 7 becomes "old.007". Text order is then number order, and the rows
    // on one page are neighbours by number.
    auto key = [](int n) {
        std::string digits = std::to_string(n);
        return "old." + std::string(3 - digits.size(), '0') + digits;
    };
    auto value = [](int n) { return std::string(100, static_cast<char>('a' + n % 26)); };
    {
        auto store = open();
        for (int n = 0; n < 400; ++n) store->setString(key(n), value(n));
        store->endFrame();
    }
    // Garbage over the leaf page that holds old.200, in the middle of the table.
    std::string bytes = readBytes(file());
    // Taken from the file itself, so the test does not depend on the page size the store chooses.
    const std::size_t kPage = storetest::pageSizeOf(bytes);
    ASSERT_GT(kPage, 0u);
    std::size_t page = 0;
    // Looks at each place where the key's bytes occur and rounds down to the start of its page:
    // with 1024-byte pages, offset 5000 lies on page 4, which starts at 4096. The first page is
    // passed over because it begins with the file header. If the key were not on a leaf, page
    // would stay 0 and the check below would stop the test.
    for (std::size_t at = 0; (at = bytes.find(key(200), at + 1)) != std::string::npos;)
        if (at >= kPage && bytes[at / kPage * kPage] == 0x0a) page = at / kPage;  // 0x0a: a leaf
    ASSERT_GT(page, 0u);
    bytes.replace(page * kPage, kPage, garbage(kPage, 11));
    writeBytes(file(), bytes);

    auto store = open();
    const auto kept = asMap(*store);
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_NE(errors()[0].find("with the " + std::to_string(kept.size()) + " values that could be read"),
              std::string::npos)
        << errors()[0];
    EXPECT_TRUE(kept.count(key(0)) && kept.count(key(399))) << "both ends of the table";
    EXPECT_FALSE(kept.count(key(200)));
    // A page of 1024 bytes holds at most nine of these rows, each being over 107 bytes. Losing one
    // leaf, and perhaps a few neighbours, leaves well over 350 of the 400.
    EXPECT_GE(kept.size(), 350u);
    for (int n = 0; n < 400; ++n) {
        const auto it = kept.find(key(n));
        if (it != kept.end()) {
            EXPECT_TRUE(sameValue(it->second, value(n))) << key(n);
        }
    }
}

TEST_F(SqliteStoreTest, AWriteThatChangesNoRowIsAFailedCommitAndIsTriedAgain) {
    {
        auto store = open();
        store->setInt("life", 4);
        store->endFrame();
    }
    RawDb raw(file());
    // RAISE(IGNORE) drops the update quietly: the statement still reports success, and the number
    // of changed rows is the one sign that nothing was written. The key is already in the file, so
    // the store's write becomes an update and meets the trigger.
    ASSERT_EQ(raw.exec("CREATE TRIGGER dropWrites BEFORE UPDATE ON settings BEGIN SELECT RAISE(IGNORE); END"),
              SQLITE_OK);
    {
        // Built by hand because unsavedCount belongs to the backend, which the store hides. Moving
        // the pointer does not move the object, so the reference holds for as long as the store
        // lives.
        auto backend = std::make_unique<SqliteStoreBackend>(file(), log_, quietOptions());
        SqliteStoreBackend& sqlite = *backend;
        SettingsStore store(std::move(backend));
        store.setInt("life", 3);
        store.endFrame();
        ASSERT_EQ(errors().size(), 1u) << errorText();
        EXPECT_NE(errors()[0].find("could not commit 1 values (writing \"life\" changed no row)"), std::string::npos)
            << errors()[0];
        // The value is still counted as unsaved, so the store knows the file is behind its memory.
        EXPECT_EQ(sqlite.unsavedCount(), 1u);
        EXPECT_EQ(raw.row("SELECT value FROM settings WHERE key = 'life'"), std::vector<std::string>{"4"});

        ASSERT_EQ(raw.exec("DROP TRIGGER dropWrites"), SQLITE_OK);
        // Another key gives the next frame something new to commit, and the waiting "life" goes in
        // with it.
        store.setInt("coins", 1);
        store.endFrame();
        EXPECT_EQ(sqlite.unsavedCount(), 0u);
    }
    EXPECT_EQ(raw.row("SELECT value FROM settings WHERE key = 'life'"), std::vector<std::string>{"3"});
    EXPECT_EQ(errors().size(), 1u) << errorText();
}

TEST_F(SqliteStoreTest, RowsThatCannotBeReadAreSkippedOneErrorEach) {
    {
        auto store = open();
        store->setInt("good.int", 5);
        store->setString("good.text", "好");
        store->endFrame();
    }
    struct Bad {
        const char* key;
        const char* typeAndValue;  // SQL
        const char* why;
    };
    // Each row has one thing wrong with it. 5000000000 is above the largest 32-bit int,
    // 2147483647, and 1e300 is above the largest float, about 3.4e38. The word in the type column
    // stays a text, because SQLite's INTEGER columns keep what they cannot convert.
    const Bad bad[] = {
        {"unknownType", "7, 1", "unknown type 7"},        {"negativeType", "-1, 1", "unknown type -1"},
        {"intAsText", "0, 'abc'", "an int stored as"},    {"intTooBig", "0, 5000000000", "out of range"},
        {"floatAsText", "1, 'x'", "a float stored as"},   {"floatTooBig", "1, 1e300", "float 1.0e+300 is out of range"},
        {"textAsBlob", "2, x'00ff'", "a text stored as"}, {"typeNotANumber", "'zero', 1", "type is not a number"},
    };
    {
        RawDb db(file());
        for (const auto& b : bad) {
            // Inserted through plain SQL, because the typed setters of the store could not produce
            // such rows.
            ASSERT_EQ(db.exec(std::string("INSERT INTO settings(key, type, value) VALUES('") + b.key + "', " +
                              b.typeAndValue + ")"),
                      SQLITE_OK)
                << b.key;
        }
    }
    auto store = open();
    EXPECT_EQ(store->getInt("good.int", 0), 5);
    EXPECT_EQ(store->getString("good.text", ""), "好");
    EXPECT_EQ(store->entries().size(), 2u);
    // Equal counts mean one line for each bad row and none for the two good ones.
    ASSERT_EQ(errors().size(), std::size(bad)) << errorText();
    for (const auto& b : bad) {
        // Rows are read in the file's order, not in the order of the array, so each key is
        // searched for in all the lines.
        bool found = false;
        for (const auto& line : errors())
            found = found || (line.find(std::string("\"") + b.key + "\"") != std::string::npos &&
                              line.find(b.why) != std::string::npos);
        EXPECT_TRUE(found) << b.key << " / " << b.why << "\n" << errorText();
    }
}

TEST_F(SqliteStoreTest, FolderThatCannotExistKeepsTheGameGoingInMemory) {
    // A regular file in the place of a folder stops even root, so unlike the permission tests
    // below this one needs no child process.
    writeBytes(dir_ / "blocker", "a file where a folder should be");
    const fs::path path = dir_ / "blocker" / "settings.db";
    auto backend = std::make_unique<SqliteStoreBackend>(path, log_, quietOptions());
    EXPECT_FALSE(backend->keepsChanges());
    SettingsStore store(std::move(backend));
    store.setInt("level", 2);
    store.endFrame();
    store.flush();
    EXPECT_EQ(store.getInt("level", 0), 2);
    // The one line comes from opening. The frame and the flush after it must not repeat it, or a
    // long game would fill the log.
    ASSERT_EQ(errors().size(), 1u) << errorText();
    EXPECT_NE(errors()[0].find(path.string()), std::string::npos) << errors()[0];
}

// The cases below need file modes to bind, so they run in a child as nobody
// when the tests run as root. The child reports the first thing that is off.
#define CHILD_CHECK(condition)                                                                \
    do {                                                                                      \
        if (!(condition)) return std::string("failed: " #condition "; log: ") + logText(log); \
    } while (0)

// CHILD_CHECK calls this with whatever is named log where it is used, so every child body has to
// declare its MemoryLog under that name.
std::string logText(const MemoryLog& log) {
    std::string out;
    for (const auto& entry : log.entries) out += entry.text + " | ";
    return out;
}

TEST_F(SqliteStoreTest, ReadOnlyFolderKeepsTheGameGoingInMemory) {
    const fs::path folder = dir_ / "locked";
    fs::create_directories(folder);
    // Read and enter for everyone, write for nobody. Root ignores such modes, which is why the
    // check runs in the child.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const fs::path path = folder / "settings.db";
    std::string failure;
    // The child returns its first failed check as text, and an empty text means all of them held.
    // runInChild gives false when the child could not run as wanted, and the test is then skipped.
    const bool ran = runInChild(
        [&]() -> std::string {
            MemoryLog log;
            auto backend = std::make_unique<SqliteStoreBackend>(path, log, quietOptions());
            CHILD_CHECK(!backend->keepsChanges());
            SettingsStore store(std::move(backend));
            store.setString("name", "离线");
            store.endFrame();
            store.flush();
            CHILD_CHECK(store.getString("name", "") == "离线");
            CHILD_CHECK(log.entries.size() == 1 && log.entries[0].isError);
            CHILD_CHECK(log.entries[0].text.find(path.string()) != std::string::npos);
            return {};
        },
        true, failure);
    if (!ran) GTEST_SKIP() << "cannot drop root privileges";
    EXPECT_EQ(failure, "");
    // Not even an empty database or a temporary file may be left behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SqliteStoreTest, ReadOnlyStoreFileIsReadButNotWritten) {
    {
        auto store = open();
        store->setInt("level", 6);
        store->endFrame();
    }
    fs::permissions(dir_, fs::perms::all);  // nobody may make the -wal and -shm files
    // The folder stays open to everyone, so the file's own mode is the single obstacle.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = readBytes(file());
    const fs::path path = file();
    std::string failure;
    const bool ran = runInChild(
        [&]() -> std::string {
            MemoryLog log;
            {
                SettingsStore store(platform::openSqliteStore(path, log, quietOptions()));
                CHILD_CHECK(store.getInt("level", 0) == 6);
                store.setInt("level", 7);
                store.endFrame();
                store.flush();
                CHILD_CHECK(store.getInt("level", 0) == 7);
            }
            // Checked after the store has closed, so the close is covered too: it must not try to
            // write again and log a second line.
            CHILD_CHECK(log.entries.size() == 1 && log.entries[0].text.find("read-only") != std::string::npos);
            return {};
        },
        true, failure);
    if (!ran) GTEST_SKIP() << "cannot drop root privileges";
    EXPECT_EQ(failure, "");
    EXPECT_EQ(readBytes(file()), before);
}

TEST_F(SqliteStoreTest, UnreadableStoreFileIsMovedAside) {
    {
        auto store = open();
        store->setInt("level", 6);
        store->endFrame();
    }
    const std::string before = readBytes(file());
    // Renaming a file takes write permission on its folder, not on the file. This lets the child
    // move a file that it cannot even read.
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(file(), fs::perms::none);
    const fs::path path = file();
    std::string failure;
    const bool ran = runInChild(
        [&]() -> std::string {
            MemoryLog log;
            {
                SettingsStore store(platform::openSqliteStore(path, log, quietOptions()));
                CHILD_CHECK(!store.has("level"));
                store.setInt("level", 1);
                store.endFrame();
            }
            // Opens the replacement, which the child made itself and can therefore read. The count
            // of one line below covers both opens.
            SettingsStore again(platform::openSqliteStore(path, log, quietOptions()));
            CHILD_CHECK(again.getInt("level", 0) == 1);
            CHILD_CHECK(log.entries.size() == 1);
            CHILD_CHECK(log.entries[0].text.find("moved it to " + path.string() + ".corrupt-1") != std::string::npos);
            return {};
        },
        true, failure);
    if (!ran) GTEST_SKIP() << "cannot drop root privileges";
    EXPECT_EQ(failure, "");
    const fs::path moved = dir_ / "settings.db.corrupt-1";
    // The moved file kept its mode of no permissions, so the owner needs the right to read it
    // before its bytes can be compared.
    fs::permissions(moved, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readBytes(moved), before);
}

struct ReadOnlyFolderCase {
    const char* name;
    bool killed;         // a session was killed after its last frame: its commits sit in the -wal
    bool dropShm;        // ... and the -wal's -shm is gone
    bool fileWritable;   // the store file itself could be written, its folder not
    std::int32_t frame;  // the killed session's last frame as read back (0: not read)
    const char* note;    // in the error line too
};

void PrintTo(const ReadOnlyFolderCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyFolderTest : public SqliteStoreTest, public ::testing::WithParamInterface<ReadOnlyFolderCase> {};

TEST_P(ReadOnlyFolderTest, AGoodStoreIsReadWhereItLiesAndNotWritten) {
    const ReadOnlyFolderCase& c = GetParam();
    const fs::path folder = dir_ / "locked";
    const fs::path path = folder / "settings.db";
    {
        // Also creates the "locked" folder, which is still writable here. The clean close puts
        // these two values into the main file, so they can be read later even where the WAL
        // cannot.
        SettingsStore store(platform::openSqliteStore(path, log_, quietOptions()));
        store.setInt("level", 6);
        store.setString("name", "旧的");
        store.endFrame();
    }
    if (c.killed) {
        ASSERT_TRUE(playAndGetKilled(path, [](SettingsStore& store) {
            for (std::int32_t frame = 1; frame <= 50; ++frame) {
                store.setInt("frame", frame);
                store.endFrame();
            }
        }));
        ASSERT_TRUE(fs::exists(folder / "settings.db-wal"));
    }
    if (c.dropShm) fs::remove(folder / "settings.db-shm");
    if (c.fileWritable) fs::permissions(path, fs::perms::all);
    // Done last, after every step that has to write in the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Taken with the modes already changed, so any difference afterwards is the child's doing.
    const auto before = snapshot(folder);
    std::string failure;
    const bool ran = runInChild(
        [&]() -> std::string {
            MemoryLog log;
            auto backend = std::make_unique<SqliteStoreBackend>(path, log, quietOptions());
            CHILD_CHECK(!backend->keepsChanges());
            SettingsStore store(std::move(backend));
            CHILD_CHECK(store.getInt("level", 0) == 6);
            CHILD_CHECK(store.getString("name", "") == "旧的");
            // Shows whether the WAL was read: the frames exist nowhere else. Where it could not
            // be, the default 0 comes back.
            CHILD_CHECK(store.getInt("frame", 0) == c.frame);
            CHILD_CHECK(log.entries.size() == 1 && log.entries[0].isError);
            const std::string& line = log.entries[0].text;
            CHILD_CHECK(line.find(path.string() + " is read-only") != std::string::npos);
            CHILD_CHECK(line.find("changes will not be kept") != std::string::npos);
            // A null note means the case expects nothing beyond the two general phrases.
            CHILD_CHECK(!c.note || line.find(c.note) != std::string::npos);
            // Play goes on in memory, without more lines.
            store.setInt("level", 7);
            store.endFrame();
            store.flush();
            CHILD_CHECK(store.getInt("level", 0) == 7);
            CHILD_CHECK(log.entries.size() == 1);
            return {};
        },
        true, failure);
    if (!ran) GTEST_SKIP() << "cannot drop root privileges, and root may write anywhere";
    EXPECT_EQ(failure, "");
    EXPECT_EQ(snapshot(folder), before) << "nothing in the folder changed";
}

// The last case lacks the index that connections share to read a WAL, and a read-only folder
// leaves no place to make a new one. The store then offers what the main file holds, level 6 but
// frame 0, and says in its line that the latest changes are missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyFolderTest,
    ::testing::Values(ReadOnlyFolderCase{"ClosedStore", false, false, false, 0, nullptr},
                      ReadOnlyFolderCase{"WritableFile", false, false, true, 0, nullptr},
                      ReadOnlyFolderCase{"KilledSession", true, false, false, 50, nullptr},
                      ReadOnlyFolderCase{"KilledSessionWritableFile", true, false, true, 50, nullptr},
                      ReadOnlyFolderCase{"KilledSessionWithoutShm", true, true, false, 0, "the latest changes in"}),
    [](const auto& p) { return std::string(p.param.name); });

struct InspectCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // what sits at the store's path
    std::map<std::string, StoredValue> expected;
    // Starts right after the path in the message.
    const char* error;  // in the one error line; nullptr: no line
};

void PrintTo(const InspectCase& c, std::ostream* out) { *out << c.name; }

class InspectTest : public SqliteStoreTest, public ::testing::WithParamInterface<InspectCase> {};

TEST_P(InspectTest, OpenedOnlyToReadItMakesWritesAndMovesNothing) {
    const InspectCase& c = GetParam();
    const fs::path data = dir_ / "data";
    const fs::path path = data / "settings.db";
    c.make(path);
    const auto before = snapshot(dir_);
    // The first case has no data folder at all, so there may be nothing to list.
    const auto dataBefore = fs::is_directory(data) ? snapshot(data) : std::map<std::string, std::string>{};
    SqliteStoreOptions options = quietOptions();
    options.readOnly = true;
    {
        SqliteStoreBackend backend(path, log_, options);
        EXPECT_FALSE(backend.keepsChanges());
        std::map<std::string, StoredValue> loaded;
        // A key delivered twice would keep its later value, as the map has one place for each key.
        for (auto& entry : backend.loadAll()) loaded.insert_or_assign(entry.key, entry.value);
        EXPECT_EQ(loaded.size(), c.expected.size());
        for (const auto& [key, want] : c.expected) {
            const auto it = loaded.find(key);
            ASSERT_NE(it, loaded.end()) << key;
            EXPECT_TRUE(sameValue(it->second, want)) << key << ": got " << show(it->second);
        }
        // A real change to a stored key: 1 where the cases with a level hold 6. It is handed
        // straight to the backend and must leave no trace, neither in the file nor as a line in
        // the log.
        const StoredEntry level{"level", std::int32_t{1}};
        backend.commit({&level, 1}, true);
    }
    if (c.error) {
        ASSERT_EQ(errors().size(), 1u) << errorText();
        EXPECT_NE(errors()[0].find(path.string() + " " + c.error), std::string::npos) << errors()[0];
    } else {
        EXPECT_TRUE(log_.entries.empty()) << errorText();
    }
    EXPECT_EQ(snapshot(dir_), before);
    if (fs::is_directory(data)) {
        // Only SQLite's shared-memory index beside a -wal may change.
        auto after = snapshot(data);
        auto was = dataBefore;
        // The index may differ in content, because readers note their locks and positions in it,
        // but it must neither appear nor disappear.
        EXPECT_EQ(after.count("settings.db-shm"), was.count("settings.db-shm"));
        after.erase("settings.db-shm");
        was.erase("settings.db-shm");
        EXPECT_EQ(after, was);
    }
}

// Makes a cleanly closed store, including its folder. It has a log of its own because the case
// table is built outside any test and cannot reach the fixture's.
void storeLevel6(const fs::path& path) {
    MemoryLog log;
    SettingsStore store(platform::openSqliteStore(path, log, quietOptions()));
    store.setInt("level", 6);
    store.setFloat("volume", 0.5f);
    store.setInt("life", 3);
    store.endFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InspectTest,
    ::testing::Values(
        InspectCase{"MissingFolder", [](const fs::path&) {}, {}, nullptr},
        InspectCase{"MissingFile", [](const fs::path& p) { fs::create_directories(p.parent_path()); }, {}, nullptr},
        InspectCase{"ClosedStore",
                    storeLevel6,
                    {{"level", std::int32_t{6}}, {"volume", 0.5f}, {"life", std::int32_t{3}}},
                    nullptr},
        InspectCase{
            "KilledSession",
            [](const fs::path& p) {
                storeLevel6(p);
                // The store made above was closed, so "frame" is the one value that lives in the
                // WAL alone. Finding it proves that a reader that writes nothing still takes the
                // WAL into account.
                playAndGetKilled(p, [](SettingsStore& store) {
                    store.setInt("frame", 50);
                    store.endFrame();
                });
            },
            {{"level", std::int32_t{6}}, {"volume", 0.5f}, {"life", std::int32_t{3}}, {"frame", std::int32_t{50}}},
            nullptr},
        InspectCase{"BrokenKeyOrder",
                    [](const fs::path& p) {
                        MemoryLog log;
                        {
                            SettingsStore store(platform::openSqliteStore(p, log, quietOptions()));
                            // No endFrame follows: the close at the end of the block commits
                            // these, and breakKeyOrder needs a file that no store has open.
                            for (std::size_t i = 0; i < playedKeys().size(); ++i)
                                store.setInt(playedKeys()[i], static_cast<std::int32_t>(i + 1));
                        }
                        breakKeyOrder(p);
                    },
                    [] {
                        std::map<std::string, StoredValue> out;
                        // What the damaged file really holds: the first key under its changed
                        // name, the others as they were, each with its number counted from 1. An
                        // inspection reports the damage and still returns these rows.
                        for (std::size_t i = 0; i < playedKeys().size(); ++i)
                            out[i == 0 ? "mife" : playedKeys()[i]] = static_cast<std::int32_t>(i + 1);
                        return out;
                    }(),
                    "is damaged (integrity_check: row not in PRIMARY KEY order"},
        InspectCase{"NotADatabase",
                    [](const fs::path& p) {
                        fs::create_directories(p.parent_path());
                        writeBytes(p, "my save game\n");
                    },
                    {},
                    "is damaged (file is not a database"},
        InspectCase{
            "FolderInItsPlace", [](const fs::path& p) { fs::create_directories(p); }, {}, "is not a regular file"}),
    [](const auto& p) { return std::string(p.param.name); });

#undef CHILD_CHECK

}  // namespace
