/*
 * Wraps one prepared SQLite statement so that it is finalized exactly once, and lets callers bind,
 * step and read columns without touching the C handle. The usual order is to test the statement,
 * bind, step, read the columns of a row and reset. The guard does that last step on every way out
 * of a scope.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace fs {

// A prepared SQLite statement with bound parameters, reusable after Reset.
class SqliteStatement {
  public:
    // A failed prepare leaves m_stmt null, which operator bool reports; finalizing null is a
    // no-op.
    SqliteStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    SqliteStatement& Bind(int i, const std::string& s) {
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // A plain int argument is ambiguous between this overload and the double one, so callers cast
    // it.
    SqliteStatement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    SqliteStatement& Bind(int i, double v) {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    int Step() { return sqlite3_step(m_stmt); }
    // Makes the statement ready to run again; bindings are cleared.
    void Reset() {
        sqlite3_reset(m_stmt);
        // sqlite3_reset keeps bound values; without this a parameter not bound again would carry
        // over instead of being NULL.
        sqlite3_clear_bindings(m_stmt);
    }

    std::int64_t ColumnInt(int c) const { return sqlite3_column_int64(m_stmt, c); }
    double ColumnDouble(int c) const { return sqlite3_column_double(m_stmt, c); }
    int ColumnType(int c) const { return sqlite3_column_type(m_stmt, c); }
    std::string ColumnText(int c) const {
        const unsigned char* text = sqlite3_column_text(m_stmt, c);
        // Asked for after the text, since fetching the text may convert the value and change its
        // length.
        int n = sqlite3_column_bytes(m_stmt, c);
        return text ? std::string(reinterpret_cast<const char*>(text), n) : std::string();
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement when the scope ends, so a cached statement holds no read lock.
class SqliteResetGuard {
  public:
    // Keeps a reference, so the statement must outlive the guard.
    explicit SqliteResetGuard(SqliteStatement& st) : m_st(st) {}
    ~SqliteResetGuard() { m_st.Reset(); }
    SqliteResetGuard(const SqliteResetGuard&) = delete;
    SqliteResetGuard& operator=(const SqliteResetGuard&) = delete;

  private:
    SqliteStatement& m_st;
};

}  // namespace fs
