// Files of the settings store as tests make, spoil and look at them from
// outside the backend.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace storetest {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A plain connection of the test's own, to look at the file from outside.
class RawDb {
public:
    explicit RawDb(const fs::path& path) {
        rc_ = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    int exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }
    // The first row of a query as texts ("NULL" for NULL); empty when none.
    std::vector<std::string> row(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {"prepare failed"};
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                out.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
                                      : "NULL");
            }
        }
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Runs body in a forked child, which never returns into the test framework;
// the child's text (empty = all well) comes back through a pipe. With
// dropPrivileges the child runs as nobody, so that file modes bind even when
// the tests run as root. Returns false when the child could not drop them.
inline bool runInChild(const std::function<std::string()>& body, bool dropPrivileges, std::string& failure) {
    int fds[2];
    if (pipe(fds) != 0) {
        failure = "pipe failed";
        return true;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int code = 0;
        std::string text;
        if (dropPrivileges && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            code = 77;
        } else {
            text = body();
            code = text.empty() ? 0 : 1;
        }
        if (!text.empty() && write(fds[1], text.data(), text.size()) < 0) code = 2;
        _exit(code);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failure = "child failed (status " + std::to_string(status) + "): " + text;
    return true;
}

// The keys a player's store holds after some play, each int i + 1 by its
// place here.
inline const std::vector<std::string>& playedKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out = {"life",           "lasttime",     "Useragree",      "channelId",
                                        "COINS",          "currentcoins", "bestcoinnumber", "darthit",
                                        "bubblehitcount", "timecount",    "deadcount"};
        for (int i = 0; i < 10; ++i) out.push_back("level" + std::to_string(i));
        out.push_back("gametask1");
        for (int i = 1; i < 10; ++i) out.push_back("level" + std::to_string(i) + "task1");
        for (int i : {1, 2, 3, 4, 6}) out.push_back("level" + std::to_string(i) + "task2");
        for (int i : {1, 2, 3, 6}) out.push_back("level" + std::to_string(i) + "task3");
        out.push_back("gamepercent");
        for (int i = 1; i < 10; ++i) out.push_back("level" + std::to_string(i) + "percent");
        for (const char* k : {"webHost", "musicVolume", "soundOn", "sshotnum", "levelselect.scroll", "adsWatched",
                              "loginName", "openId"})
            out.push_back(k);
        return out;
    }();
    return keys;
}

// The page size a database file's header gives (1 stands for 65536).
inline std::size_t pageSizeOf(const std::string& bytes) {
    if (bytes.size() < 100) return 0;
    const std::size_t size = static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
    return size == 1 ? 65536 : size;
}

// One flipped bit in the stored key "life" makes it "mife", which breaks the
// table's key order: quick_check still passes, integrity_check does not.
inline void breakKeyOrder(const fs::path& file) {
    std::string bytes = readBytes(file);
    const std::size_t at = bytes.find("life", pageSizeOf(bytes));  // in the table's pages, past the schema's
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    writeBytes(file, bytes);
    RawDb raw(file);
    ASSERT_EQ(raw.row("PRAGMA quick_check"), std::vector<std::string>{"ok"}) << "the damage passes quick_check";
    ASSERT_NE(raw.row("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

// Every file in a folder, with its bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out[entry.path().filename().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "(folder)";
    return out;
}

}  // namespace storetest
