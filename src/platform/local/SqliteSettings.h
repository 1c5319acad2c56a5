#pragma once

#include <memory>
#include <string>

#include "platform/engine/LocalSettings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fs {

// Local settings in an SQLite file. Every write is committed before it returns; reads come from
// the database, so two processes on one file see each other's values.
class SqliteSettings : public LocalSettings {
  public:
    // Opens (and creates) the file; nullptr with `error` filled when it cannot be used.
    static std::unique_ptr<SqliteSettings> Open(const std::string& path, std::string* error);
    ~SqliteSettings() override;

    int GetInt(const std::string& key) const override;
    void SetInt(const std::string& key, int value) override;
    std::string GetString(const std::string& key) const override;
    void SetString(const std::string& key, const std::string& value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    void BeginReads() override;
    void EndReads() override;
    std::string WriteFailure() const override { return m_writeFailure; }

  private:
    explicit SqliteSettings(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
    std::string m_writeFailure;
    mutable sqlite3_stmt* m_getInt = nullptr;
};

}  // namespace fs
