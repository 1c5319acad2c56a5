#include "platform/local/SqliteOpen.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace fs {

sqlite3* OpenSqliteStore(const std::string& path, const char* pragmas, const char* schema,
                         bool createParent, std::string* why) {
    if (createParent) {
        std::error_code ec;
        std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent, ec);
    }
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        rc = sqlite3_exec(db, pragmas, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (why)
            *why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace fs
