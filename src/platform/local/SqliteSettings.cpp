/*
 * Keeps integer and text settings in two tables of one SQLite database. Open first has a damaged
 * file set aside, then opens the store with its schema and hands the connection to the object,
 * which closes it on destruction. Reads fall back to 0 or an empty string, while writes go through
 * Exec, which logs failures and keeps the first in m_writeFailure. BeginReads and EndReads bracket
 * a run of reads in one transaction.
 */
#include "platform/local/SqliteSettings.h"

#include <sqlite3.h>

#include "platform/local/SqliteOpen.h"
#include "platform/local/SqliteSetAside.h"

#include "platform/engine/Log.h"

namespace fs {

namespace {
// Ints and strings live in separate columns so that a key can hold one of each, as the
// in-memory store allows.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings_int (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS settings_text (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Owns one prepared statement for the length of a scope. A failed prepare leaves m_stmt null;
// SQLite answers binds and steps on null with an error code, so callers may chain Bind first and
// test afterwards.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }
    Statement& Bind(int i, const std::string& s) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
        // Parameter indexes start at 1.
        sqlite3_bind_text(m_stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, int v) {
        sqlite3_bind_int(m_stmt, i, v);
        return *this;
    }
    int Step() { return sqlite3_step(m_stmt); }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs a write; a failure is logged and, the first time, kept in `failure`.
void Exec(sqlite3* db, Statement& st, std::string& failure) {
    // These writes return no rows, so SQLITE_DONE is their success code. A statement that failed
    // to prepare falls through to the same logging.
    if (st && st.Step() == SQLITE_DONE)
        return;
    Log::Alert("settings write failed: ", sqlite3_errmsg(db));
    if (failure.empty())
        failure = std::string("settings write failed: ") + sqlite3_errmsg(db);
}
}  // namespace

std::unique_ptr<SqliteSettings> SqliteSettings::Open(const std::string& path, std::string* error) {
    // The result is not needed: a file that is busy or could not be moved is still in place, and
    // the opening below reports the error.
    if (path != ":memory:")
        SetAsideDeviceStore(path, "settings", "Device settings");
    std::string why;
    bool busy = false;
    // With synchronous=FULL the WAL is synced at each commit, so a finished write survives a power
    // loss at the cost of a slower commit.
    sqlite3* db = OpenSqliteStore(path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                                  kSchema, false, &why, &busy);
    if (!db) {
        if (error)
            *error = "cannot open settings " + path + ": " +
                     (busy ? "another copy of the game has it open" : why);
        return nullptr;
    }
    return std::unique_ptr<SqliteSettings>(new SqliteSettings(db));
}

SqliteSettings::~SqliteSettings() {
    // The cached statement must go before the connection, or sqlite3_close would refuse.
    // Finalizing null, when GetInt never ran, does nothing.
    sqlite3_finalize(m_getInt);
    sqlite3_close(m_db);
}

// A missing key and a stored 0 both read as 0; HasKey tells them apart. After a failed prepare
// m_getInt stays null, so the next call tries again.
int SqliteSettings::GetInt(const std::string& key) const {
    // Counters are read dozens of times in a row (the achievement checks): this statement stays
    // prepared.
    if (!m_getInt &&
        sqlite3_prepare_v3(m_db, "SELECT value FROM settings_int WHERE key = ?1", -1,
                           SQLITE_PREPARE_PERSISTENT, &m_getInt, nullptr) != SQLITE_OK) {
        return 0;
    }
    sqlite3_bind_text(m_getInt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int value = sqlite3_step(m_getInt) == SQLITE_ROW ? sqlite3_column_int(m_getInt, 0) : 0;
    // The reset ends this read and lets the next call bind a new key; a statement still standing
    // on a row refuses binding.
    sqlite3_reset(m_getInt);
    return value;
}

void SqliteSettings::SetInt(const std::string& key, int value) {
    // The key is the primary key, so a second write updates the row: storing 1 and then 2 under
    // one key leaves a single row holding 2.
    Statement st(m_db,
                 "INSERT INTO settings_int(key, value) VALUES(?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    st.Bind(1, key).Bind(2, value);
    Exec(m_db, st, m_writeFailure);
}

std::string SqliteSettings::GetString(const std::string& key) const {
    Statement st(m_db, "SELECT value FROM settings_text WHERE key = ?1");
    if (!st)
        return {};
    st.Bind(1, key);
    if (st.Step() != SQLITE_ROW)
        return {};
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    // Asked for after sqlite3_column_text, so that the count matches the UTF-8 form just fetched.
    // Using it keeps any zero bytes inside the value.
    int n = sqlite3_column_bytes(st.get(), 0);
    return text ? std::string(reinterpret_cast<const char*>(text), n) : std::string();
}

void SqliteSettings::SetString(const std::string& key, const std::string& value) {
    Statement st(m_db,
                 "INSERT INTO settings_text(key, value) VALUES(?1, ?2) "
                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    st.Bind(1, key).Bind(2, value);
    Exec(m_db, st, m_writeFailure);
}

bool SqliteSettings::HasKey(const std::string& key) const {
    // Looks for the row, not its value, so a stored 0 or empty string counts as present. A key in
    // both tables would give two rows; LIMIT 1 stops at the first.
    Statement st(m_db,
                 "SELECT 1 FROM settings_int WHERE key = ?1 "
                 "UNION ALL SELECT 1 FROM settings_text WHERE key = ?1 LIMIT 1");
    if (!st)
        return false;
    st.Bind(1, key);
    return st.Step() == SQLITE_ROW;
}

// A plain BEGIN takes no lock until the first read, after which the reads up to EndReads share one
// snapshot instead of each starting its own transaction. Writes made in between are committed only
// by EndReads.
void SqliteSettings::BeginReads() {
    sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
}

void SqliteSettings::EndReads() {
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

// A key may exist in both tables, so both deletes run. Deleting an absent row still ends in
// SQLITE_DONE, so an unknown key is not a failure.
void SqliteSettings::DeleteKey(const std::string& key) {
    Statement a(m_db, "DELETE FROM settings_int WHERE key = ?1");
    a.Bind(1, key);
    Exec(m_db, a, m_writeFailure);
    Statement b(m_db, "DELETE FROM settings_text WHERE key = ?1");
    b.Bind(1, key);
    Exec(m_db, b, m_writeFailure);
}

}  // namespace fs
