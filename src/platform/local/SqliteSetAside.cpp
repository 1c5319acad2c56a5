/*
 * Probes an SQLite file before its store is opened and renames a damaged one so that a new store
 * can take its place. SetAsideIfDamaged drives the work: CheckStoreFile classifies the file, and
 * for a damaged one SetStoreAside renames it together with its companions. The probe closes its
 * own connection before any rename, so the file is not moved while this code holds it open.
 * SetAsideDeviceStore adds a message for the player, and LatestSetAside finds an earlier kept file
 * by name.
 */
#include "platform/local/SqliteSetAside.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/engine/StoreNotices.h"
#include "platform/local/SqliteBusy.h"
#include "platform/local/SqliteFaults.h"
#include "platform/local/SqliteStatement.h"

namespace fs {

namespace {
std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}
}  // namespace

StoreFileCheck CheckStoreFile(const std::string& path, std::initializer_list<const char*> tables) {
    InstallStoreFaults();
    StoreFileCheck check;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return check;  // Missing
    // Damaged is the working assumption from here on: a failing step has to fill in why, and
    // change the state when the cause is a lock. Sound is granted at the end if why is still
    // empty.
    check.state = StoreFileCheck::Damaged;
    // Read-write without create, so that the WAL of a store left open elsewhere is read too;
    // nothing is written by the queries below.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        check.why = db ? sqlite3_errmsg(db) : "out of memory";
        if (IsBusy(db))
            check.state = StoreFileCheck::Busy;
        sqlite3_close(db);
        return check;
    }
    WaitWhenBusy(db);
    // Closing must not copy the WAL into a file that is about to be set aside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        // SQLite opens lazily, so a file that is not a database is usually found out by this first
        // query. The block finalizes the statement before sqlite3_close, which refuses to close a
        // connection with live statements.
        SqliteStatement quick(db, "PRAGMA quick_check");
        int rc = quick ? quick.Step() : SQLITE_ERROR;
        // A healthy file gives the single row "ok"; otherwise the rows describe problems, and the
        // first is enough for why.
        if (rc != SQLITE_ROW) {
            check.why = sqlite3_errmsg(db);
            if (IsBusy(db))
                check.state = StoreFileCheck::Busy;
        } else if (std::string verdict = quick.ColumnText(0); verdict != "ok") {
            check.why = "damaged pages (" + verdict + ")";
        }
    }
    // Stops at the first problem, so why keeps the earliest cause. With an empty list the page
    // check alone decides, and a zero-length file passes as sound.
    for (const char* table : tables) {
        if (!check.why.empty())
            break;
        SqliteStatement has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        if (!has) {
            check.why = sqlite3_errmsg(db);
            if (IsBusy(db))
                check.state = StoreFileCheck::Busy;
            break;
        }
        has.Bind(1, std::string(table));
        int rc = has.Step();
        // SQLITE_DONE means the query ran and found no such table, which is damage. Other codes
        // are errors of the query itself, where a lock has to be told apart.
        if (rc == SQLITE_DONE) {
            check.why = std::string("no table ") + table;
        } else if (rc != SQLITE_ROW) {
            check.why = sqlite3_errmsg(db);
            if (IsBusy(db))
                check.state = StoreFileCheck::Busy;
        }
    }
    sqlite3_close(db);
    if (check.why.empty())
        check.state = StoreFileCheck::Sound;
    return check;
}

std::string SetStoreAside(const std::string& path, std::string* why) {
    std::string base = path + ".damaged-" + UtcStamp();
    std::string target = base;
    // A leftover "-wal" also makes a name taken, since rename would replace it. If the plain
    // stamped name and its "-2" are in use, the result ends in "-3".
    for (int n = 2; Exists(target) || Exists(target + "-wal"); ++n)
        target = base + "-" + std::to_string(n);
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (ec) {
        if (why)
            *why = ec.message();
        return {};
    }
    // SQLite finds a WAL by the database's name plus "-wal", so the companions need the same new
    // base name. Left behind, they would sit beside the fresh database created at path.
    for (const char* companion : {"-wal", "-shm"}) {
        if (Exists(path + companion))
            std::filesystem::rename(path + companion, target + companion, ec);
    }
    return target;
}

std::string LatestSetAside(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".damaged-";
    std::error_code ec;
    std::string latest, latestName;
    // A folder that cannot be read sets ec and gives an empty iteration, so the result is an empty
    // string.
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.ends_with("-wal") || name.ends_with("-shm"))
            continue;
        // Same prefix and a fixed-width stamp: the greater name is the later one ("-2" after
        // the plain name of the same second).
        if (latest.empty() || name > latestName) {
            latest = e.path().string();
            latestName = name;
        }
    }
    return latest;
}

bool SetAsideIfDamaged(const std::string& path, const char* what,
                       std::initializer_list<const char*> tables, SetAsideStore* report) {
    StoreFileCheck check = CheckStoreFile(path, tables);
    if (check.state == StoreFileCheck::Busy) {
        Log::Alert(what, " ", path, " is open in another copy of the game (", check.why, " after ",
                   StoreBusyLimitMs() / 1000.0, " s): left as it is");
        if (report)
            *report = {path, {}, check.why, true};
        return false;
    }
    // Missing and Sound both end here with report untouched, so callers can take an empty
    // report.why to mean that nothing was wrong.
    if (check.state != StoreFileCheck::Damaged)
        return true;
    std::string why;
    std::string keptAs = SetStoreAside(path, &why);
    if (keptAs.empty()) {
        Log::Alert(what, " ", path, " cannot be read (", check.why,
                   ") and cannot be moved aside: ", why);
    } else {
        Log::Alert(what, " ", path, " cannot be read (", check.why, "): kept as ", keptAs,
                   ", starting afresh");
    }
    // Filled in even when the move failed; keptAs is then empty and busy keeps its default of
    // false.
    if (report)
        *report = {path, keptAs, check.why};
    return !keptAs.empty();
}

}  // namespace fs

namespace fs {

bool SetAsideDeviceStore(const std::string& path, const char* what, const char* shown) {
    SetAsideStore report;
    // No tables are asked for, so a file lacking some is still sound here, and its schema is left
    // to the opening that follows.
    bool free = SetAsideIfDamaged(path, what, {}, &report);
    // The player is told only when a file was really moved, because the message names the kept
    // file.
    if (!report.why.empty() && free && !report.busy) {
        StoreNotices::Add(std::string(shown) + " could not be read and start afresh (kept as " +
                          std::filesystem::path(report.keptAs).filename().string() + ").");
    }
    return free;
}

}  // namespace fs
