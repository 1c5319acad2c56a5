#pragma once

#include <sqlite3.h>

#include <string>

namespace fs::test {

// Another program keeping a store's file locked: a connection in exclusive locking mode that has
// begun and ended a write, so that no other connection can read or write the file until Release
// (or the object goes).
class StoreLock {
  public:
    explicit StoreLock(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr,
                         nullptr, nullptr) != SQLITE_OK) {
            Release();
        }
    }
    ~StoreLock() { Release(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return m_db != nullptr; }
    void Release() {
        sqlite3_close(m_db);
        m_db = nullptr;
    }

  private:
    sqlite3* m_db = nullptr;
};

}  // namespace fs::test
