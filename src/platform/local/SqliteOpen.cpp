#include "platform/local/SqliteOpen.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/engine/KillPoint.h"
#include "platform/local/SqliteBusy.h"
#include "platform/local/SqliteFaults.h"

namespace fs {

namespace {

constexpr std::string_view kMaking = ".making-";  // "<path>.making-<pid>": a store being made

// Opens (creating) the database at `path` and runs the busy wait, `pragmas` and `schema` on it.
// nullptr when a step fails, with `why` set to SQLite's account of it and `busy` (when given) to
// whether another connection held the lock past the busy limit.
sqlite3* OpenAndSetUp(const std::string& path, const char* pragmas, const char* schema,
                      std::string* why, bool* busy = nullptr) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        WaitWhenBusy(db);
        rc = sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (why)
            *why = db ? sqlite3_errmsg(db) : "out of memory";
        if (busy)
            *busy = IsBusy(db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void RemoveWithCompanions(const std::string& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file + suffix, ec);
}

// Removes what processes that died while making the store at `path` left behind.
void SweepDeadMakers(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + std::string(kMaking);
    std::error_code ec;
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == name.c_str() + prefix.size())
            continue;
        if (*end != '\0')
            continue;  // a companion: removed with its database
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            RemoveWithCompanions(e.path().string());
    }
}

bool SyncPath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes the store at `path` whole before anything can see it: under a name of its own, set up
// and closed (which folds its WAL into the file), synced, and only then linked under `path`. A
// process killed on the way leaves that other file, which a later start sweeps away; `path`
// either does not exist or holds every table of `schema`. When another process made the store
// in the meantime, that one is kept. False with `why` set when the store cannot be made.
bool MakeWhole(const std::string& path, const char* pragmas, const char* schema, std::string* why) {
    SweepDeadMakers(path);
    const std::string making = path + std::string(kMaking) + std::to_string(::getpid());
    RemoveWithCompanions(making);
    sqlite3* db = OpenAndSetUp(making, pragmas, schema, why);
    if (!db) {
        RemoveWithCompanions(making);
        return false;
    }
    KillPoint("store-made");
    // Closing folds the WAL into the file but keeps quiet when it cannot (a full disk): the
    // WAL, removed below, would take the tables with it. The fold is asked for and checked.
    int logFrames = 0, folded = 0;
    const bool whole = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                 &logFrames, &folded) == SQLITE_OK &&
                       logFrames == folded;
    if (!whole) {
        if (why)
            *why = std::string("the new store could not be written out: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        RemoveWithCompanions(making);
        return false;
    }
    if (sqlite3_close(db) != SQLITE_OK || !SyncPath(making, O_RDONLY)) {
        if (why)
            *why = "the new store could not be written out";
        RemoveWithCompanions(making);
        return false;
    }
    // link() refuses to replace a store another process linked first; rename would not.
    int error = ::link(making.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (error == EPERM || error == ENOTSUP) {
        std::error_code ec;  // a file system without hard links
        if (!std::filesystem::exists(path, ec))
            std::filesystem::rename(making, path, ec);
        error = ec.value();
    }
    const bool placed = error == 0 || error == EEXIST;
    RemoveWithCompanions(making);
    if (!placed) {
        if (why)
            *why = std::string("the new store could not be put in place: ") + std::strerror(error);
        return false;
    }
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    SyncPath(parent.empty() ? "." : parent.string(), O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace

sqlite3* OpenSqliteStore(const std::string& path, const char* pragmas, const char* schema,
                         bool createParent, std::string* why, bool* busy) {
    InstallStoreFaults();
    if (busy)
        *busy = false;
    if (createParent) {
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent, ec);
    }
    std::error_code ec;
    const bool onDisk = !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0;
    if (onDisk && !std::filesystem::exists(path, ec) && !ec &&
        !MakeWhole(path, pragmas, schema, why))
        return nullptr;
    return OpenAndSetUp(path, pragmas, schema, why, busy);
}

}  // namespace fs
