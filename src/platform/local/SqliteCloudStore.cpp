/*
 * Keeps typed values in a SQLite table and finds the rows that another instance wrote. Reads and
 * writes use a main connection that opens on first use, and a write stamps its row with the next
 * sequence number and this instance's mark. A second, read-only connection under m_pollMutex asks
 * for rows above the last number seen and posts the foreign keys to the main thread. A store found
 * locked sets m_waitingForLock, which turns the poll into a probe that posts a new Initialise once
 * the file is free. Grouped writes share one transaction, ended by the outermost EndWrites.
 */
#include "platform/local/SqliteCloudStore.h"

#include <sqlite3.h>

#include "platform/local/SqliteBusy.h"
#include "platform/local/SqliteOpen.h"
#include "platform/local/SqliteSetAside.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/local/SqliteStatement.h"

namespace fs {

namespace {
// These numbers are stored in the kind column, so renumbering them would make rows of existing
// files read as another type.
enum Kind : int { kBool = 0, kDouble = 1, kString = 2 };

// Every value is a row: its type, the value, the sequence number of its last write (one counter
// over the whole database) and the instance that wrote it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv ("
    "  key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value, "
    "  seq INTEGER NOT NULL, writer TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS kv_seq ON kv(seq);";

constexpr const char* kSelect = "SELECT kind, value FROM kv WHERE key = ?1";
// The new seq is one above the table's highest: with rows at 1, 2 and 5 the next write gets 6, and
// rewriting a key moves its row to the end. Taking the maximum and storing the row are one
// statement under one write lock, so two instances cannot draw the same number.
constexpr const char* kUpsert =
    "INSERT INTO kv(key, kind, value, seq, writer) "
    "VALUES(?1, ?2, ?3, (SELECT COALESCE(MAX(seq), 0) + 1 FROM kv), ?4) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value, "
    "seq = excluded.seq, writer = excluded.writer";
// A row remembers just its last write, so a key written twice between two checks comes back once,
// with its newest number and writer.
constexpr const char* kChangedSince = "SELECT key, seq, writer FROM kv WHERE seq > ?1 ORDER BY seq";

// Sixteen hex digits, padded with zeros, hold the 64 random bits; the seventeenth byte of the
// buffer is the terminator.
std::string NewWriterId() {
    Random random;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(random.NextU64()));
    return buf;
}

// sqlite3_open_v2 leaves a null handle when it cannot allocate one, hence the text for null.
std::string ErrorOf(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// Runs a statement without results and makes it ready to run again; returns its result code
// (a failure's message stays the connection's, for ErrorOf).
int RunOnce(SqliteStatement& st) {
    const int rc = st.Step();
    sqlite3_reset(st.get());
    return rc;
}
}  // namespace

// Read fills both numbers from the same column whatever the kind, and the getter picks the one for
// its type; text is filled for strings alone.
struct SqliteCloudStore::Row {
    int kind = -1;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

// Nothing is opened here. The mark is drawn per object, so two stores on one file in the same
// process also see each other's writes as foreign.
SqliteCloudStore::SqliteCloudStore(Options options, PostToMain post)
    : m_options(std::move(options)), m_post(std::move(post)), m_writer(NewWriterId()) {}

SqliteCloudStore::~SqliteCloudStore() {
    {
        // Setting the flag under the mutex that the poll thread waits with keeps the wake-up from
        // falling between its test of m_stop and its going to sleep.
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    if (m_pollThread.joinable())
        m_pollThread.join();
    m_alive.reset();
    // The poll thread is joined by now, so its connection can be taken down without m_pollMutex.
    // On both connections the statements go first, because sqlite3_close refuses a connection that
    // still has some.
    m_pollSelect.reset();
    sqlite3_close(m_pollDb);
    m_select.reset();
    m_upsert.reset();
    m_begin.reset();
    m_commit.reset();
    sqlite3_close(m_db);
}

void SqliteCloudStore::WriteFailed(const std::string& what) {
    Log::Alert(what);
    if (m_writeFailure.empty())
        m_writeFailure = what;
}

void SqliteCloudStore::FailBusy() const {
    m_damage = {};
    m_damage.busy = true;
    m_openFailed = true;
    m_waitingForLock = true;
}

// Const because the getters open the store on demand, hence the mutable members. A failure sticks:
// m_openFailed makes later calls return at once, without waiting for a lock again, until the retry
// posted by PollNow or InitialiseAfresh clears it.
bool SqliteCloudStore::EnsureOpen() const {
    if (m_db)
        return true;
    if (m_openFailed)
        return false;
    if (m_options.path != kInMemory && !m_startAfresh) {
        // A profile set aside earlier and no new one yet: the player has not chosen.
        std::error_code ec;
        if (!std::filesystem::exists(m_options.path, ec)) {
            std::string kept = LatestSetAside(m_options.path);
            if (!kept.empty()) {
                Log::Alert("profile store ", m_options.path, " was set aside as ", kept,
                           "; waiting for the player to start afresh");
                m_damage = {true, kept};
                m_openFailed = true;
                return false;
            }
        }
    }
    if (m_options.path != kInMemory) {
        SetAsideStore report;
        bool free = SetAsideIfDamaged(m_options.path, "profile store", {"kv"}, &report);
        // Busy is asked before damage, since a locked file says nothing about its contents and
        // must not be offered for replacement.
        if (report.busy) {
            FailBusy();
            return false;
        }
        if (!report.why.empty() || !free) {
            m_damage = {true, report.keptAs};
            m_openFailed = true;
            return false;
        }
    }
    std::string why;
    bool busy = false;
    // In WAL mode the watching connection can read while this one writes, and synchronous=FULL
    // syncs the log at each commit.
    sqlite3* db =
        OpenSqliteStore(m_options.path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                        kSchema, true, &why, &busy);
    if (!db) {
        if (busy) {
            Log::Alert("profile store ", m_options.path, " is open in another copy of the game (",
                       why, "): left as it is");
            FailBusy();
            return false;
        }
        // Unlike a lock, this failure is not retried: no damage is recorded and m_waitingForLock
        // stays unset, so nothing clears m_openFailed again.
        Log::Alert("cloud store ", m_options.path, " cannot be opened: ", why);
        m_openFailed = true;
        return false;
    }
    m_db = db;
    m_select = std::make_unique<SqliteStatement>(m_db, kSelect);
    m_upsert = std::make_unique<SqliteStatement>(m_db, kUpsert);
    // IMMEDIATE takes the write lock at the start, so a group that cannot have it fails before its
    // first write and not halfway through.
    m_begin = std::make_unique<SqliteStatement>(m_db, "BEGIN IMMEDIATE");
    m_commit = std::make_unique<SqliteStatement>(m_db, "COMMIT");
    assert(*m_select && *m_upsert && *m_begin && *m_commit);
    return true;
}

// May be called again: m_initialised keeps the watching from being set up twice, and a failed
// set-up leaves m_pollDb null so that the next call begins anew.
void SqliteCloudStore::Initialise() {
    bool ok = !m_options.failInitialise && EnsureOpen();
    if (ok && !m_initialised && m_options.path == kInMemory) {
        // Nothing else can write a store that lives in this process's memory: no watching.
        m_initialised = true;
    }
    if (ok && !m_initialised) {
        std::lock_guard lock(m_pollMutex);
        int rc = sqlite3_open_v2(m_options.path.c_str(), &m_pollDb, SQLITE_OPEN_READONLY, nullptr);
        if (rc == SQLITE_OK) {
            WaitWhenBusy(m_pollDb);
            m_pollSelect = std::make_unique<SqliteStatement>(m_pollDb, kChangedSince);
        }
        // Rows already present are the starting state and not changes: if the highest seq is 41,
        // the first check asks for rows above 41. An empty table gives 0.
        SqliteStatement max(m_db, "SELECT COALESCE(MAX(seq), 0) FROM kv");
        // rc is tested first because m_pollSelect is still null when the open failed.
        if (rc != SQLITE_OK || !*m_pollSelect || !max || max.Step() != SQLITE_ROW) {
            const bool busy = IsBusy(m_pollDb) || IsBusy(m_db);
            Log::Alert("cloud store ", m_options.path, " cannot be watched: ",
                       busy ? ErrorOf(IsBusy(m_pollDb) ? m_pollDb : m_db) : ErrorOf(m_pollDb));
            m_pollSelect.reset();
            sqlite3_close(m_pollDb);
            m_pollDb = nullptr;
            if (busy) {
                // Opened but not yet read: read from the start once the lock is let go.
                m_select.reset();
                m_upsert.reset();
                m_begin.reset();
                m_commit.reset();
                sqlite3_close(m_db);
                m_db = nullptr;
                FailBusy();
            }
            ok = false;
        } else {
            m_lastSeen = max.ColumnInt(0);
            m_initialised = true;
        }
    }
    // A store found busy needs the thread too, although it has no watching connection yet: PollNow
    // then looks for the end of the lock.
    const bool watch = (m_initialised && m_pollDb) || m_waitingForLock;
    if (watch && m_options.pollInterval > 0 && !m_pollThread.joinable()) {
        m_pollThread = std::thread([this] { PollLoop(); });
    }
    // The callback may run after the store is destroyed; the weak pointer lets it notice that
    // before it touches any member.
    std::weak_ptr<int> alive = m_alive;
    m_post([this, alive, ok] {
        if (alive.lock())
            initialised.Emit(ok);
    });
}

// Starts over only when a damaged file was set aside under a known name; otherwise this is a plain
// Initialise. m_startAfresh makes EnsureOpen skip its search for a file set aside earlier, which
// would fail the open again.
void SqliteCloudStore::InitialiseAfresh() {
    if (m_damage.damaged && !m_damage.keptAs.empty() && !m_db) {
        Log::Debug("profile store ", m_options.path, " starts afresh");
        m_openFailed = false;
        m_damage = {};
        m_startAfresh = true;
    }
    Initialise();
}

// The outermost call alone begins a transaction. The depth rises even when that fails, so each
// call needs its EndWrites; a failed group lets Write drop its values and makes the outermost
// EndWrites return false.
void SqliteCloudStore::BeginWrites() {
    if (m_writeDepth++ > 0)
        return;
    m_groupFailed = false;
    if (!EnsureOpen()) {
        m_groupFailed = true;
        return;
    }
    if (RunOnce(*m_begin) != SQLITE_DONE) {
        // None of the group's writes may then be kept on its own.
        WriteFailed("cloud store cannot begin its writes: " + ErrorOf(m_db));
        m_groupFailed = true;
    }
}

bool SqliteCloudStore::EndWrites() {
    assert(m_writeDepth > 0 && "EndWrites without BeginWrites");
    // An inner call returns true without knowing the outcome; the outermost result tells whether
    // the group was kept.
    if (--m_writeDepth > 0)
        return true;
    if (m_groupFailed) {
        m_groupFailed = false;
        // Autocommit is off only inside a transaction, so the rollback is skipped when none began
        // or SQLite has already ended it.
        if (m_db && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    if (!m_db || sqlite3_get_autocommit(m_db)) {
        // The transaction ended under the writes (SQLite rolls back on some failures).
        WriteFailed("cloud store writes lost: the group was rolled back");
        return false;
    }
    // A COMMIT that fails, for instance as busy, can leave the transaction open, and the next
    // BEGIN would then fail; hence the rollback.
    if (RunOnce(*m_commit) != SQLITE_DONE) {
        WriteFailed("cloud store writes lost: " + ErrorOf(m_db));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// False stands for a missing key, another type, a failed read and a store that is not open alike,
// so the getters answer all of these with false, 0.0 or an empty string.
bool SqliteCloudStore::Read(const std::string& key, int kind, Row* row) const {
    if (!EnsureOpen())
        return false;
    SqliteStatement& st = *m_select;
    // The statement is shared by all reads. Left on its row it would keep a read transaction open,
    // which holds back WAL checkpoints, so the guard covers each return below.
    SqliteResetGuard reset(st);
    st.Bind(1, key);
    int rc = st.Step();
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW) {
        Log::Alert("cloud store read of ", key, " failed: ", ErrorOf(m_db));
        return false;
    }
    row->kind = static_cast<int>(st.ColumnInt(0));
    // Values are not converted between types: a key stored as a double counts as absent for
    // GetBool.
    if (row->kind != kind)
        return false;
    row->integer = st.ColumnInt(1);
    row->real = st.ColumnDouble(1);
    if (kind == kString)
        row->text = st.ColumnText(1);
    return true;
}

bool SqliteCloudStore::GetBool(const std::string& key) const {
    Row row;
    return Read(key, kBool, &row) && row.integer != 0;
}

double SqliteCloudStore::GetDouble(const std::string& key) const {
    Row row;
    return Read(key, kDouble, &row) ? row.real : 0.0;
}

std::string SqliteCloudStore::GetString(const std::string& key) const {
    Row row;
    return Read(key, kString, &row) ? row.text : std::string();
}

// One upsert, which commits by itself outside a group and joins the open transaction inside one.
// The kind must match the type held in the variant, as the setters see to.
void SqliteCloudStore::Write(const std::string& key, int kind, const Value& value) {
    if (!EnsureOpen()) {
        WriteFailed("cloud store write of " + key + " lost: the store is not open");
        return;
    }
    if (m_writeDepth > 0 && m_groupFailed)
        return;  // the group is lost already: nothing of it is kept
    SqliteStatement& st = *m_upsert;
    SqliteResetGuard reset(st);
    st.Bind(1, key).Bind(2, static_cast<std::int64_t>(kind));
    // The variant holds one type at a time, so one of these three tests binds the value; a bool is
    // stored as 1 or 0.
    if (const bool* b = std::get_if<bool>(&value))
        st.Bind(3, static_cast<std::int64_t>(*b));
    if (const double* d = std::get_if<double>(&value))
        st.Bind(3, *d);
    if (const std::string* s = std::get_if<std::string>(&value))
        st.Bind(3, *s);
    st.Bind(4, m_writer);
    if (st.Step() != SQLITE_DONE) {
        WriteFailed("cloud store write of " + key + " failed: " + ErrorOf(m_db));
        // One failure loses the group: its later writes are dropped and EndWrites rolls back the
        // earlier ones.
        if (m_writeDepth > 0)
            m_groupFailed = true;
    }
}

void SqliteCloudStore::SetBool(const std::string& key, bool value) {
    Write(key, kBool, value);
}
void SqliteCloudStore::SetDouble(const std::string& key, double value) {
    Write(key, kDouble, value);
}
void SqliteCloudStore::SetString(const std::string& key, const std::string& value) {
    Write(key, kString, value);
}

// Runs on the poll thread or the caller's, so it leaves the main connection to the callbacks it
// posts.
int SqliteCloudStore::PollNow() {
    if (m_waitingForLock) {
        // Any answer but Busy ends the wait, damage included, because the Initialise posted below
        // examines the file itself.
        if (CheckStoreFile(m_options.path, {"kv"}).state == StoreFileCheck::Busy)
            return 0;
        // Cleared before posting, so that the next check does not post a second retry. If the file
        // is locked again by then, FailBusy sets it once more.
        m_waitingForLock = false;
        Log::Debug("profile store ", m_options.path, " is free again");
        std::weak_ptr<int> alive = m_alive;
        m_post([this, alive] {
            if (!alive.lock() || m_db)
                return;
            // Without this EnsureOpen would return the old failure at once.
            m_openFailed = false;
            m_damage = {};
            Initialise();
        });
        return 0;
    }
    std::vector<std::string> keys;
    {
        // Guards m_pollSelect and m_lastSeen against Initialise and a check on another thread, and
        // is let go before anything is posted.
        std::lock_guard lock(m_pollMutex);
        if (!m_pollSelect)
            return 0;
        SqliteStatement& st = *m_pollSelect;
        SqliteResetGuard reset(st);
        st.Bind(1, m_lastSeen);
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW) {
            // Moves past this instance's own rows as well, so they are not read again. From 7,
            // with an own row at 8 and a foreign one at 9, it ends at 9 and one key is reported.
            m_lastSeen = std::max(m_lastSeen, st.ColumnInt(1));
            if (st.ColumnText(2) == m_writer)
                continue;
            std::string key = st.ColumnText(0);
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        // Keys found before the failure are still posted: m_lastSeen has already passed them, so
        // later checks would not return them.
        if (rc != SQLITE_DONE) {
            Log::Error("cloud store check for changes failed: ", ErrorOf(m_pollDb));
        }
    }
    if (keys.empty())
        return 0;
    // Counted before the move into the callback empties the list.
    int count = static_cast<int>(keys.size());
    std::weak_ptr<int> alive = m_alive;
    m_post([this, alive, keys = std::move(keys)] {
        if (alive.lock())
            changedElsewhere.Emit(CloudChangeReason::FromServer, keys);
    });
    return count;
}

// A timeout makes wait_for return false and runs a check; m_stop makes it return true and ends the
// loop. The mutex is released during the check so that the destructor can set m_stop meanwhile,
// though its join still waits for the check to finish.
void SqliteCloudStore::PollLoop() {
    auto interval = std::chrono::duration<double>(m_options.pollInterval);
    std::unique_lock lock(m_stopMutex);
    while (!m_stopCv.wait_for(lock, interval, [this] { return m_stop; })) {
        lock.unlock();
        PollNow();
        lock.lock();
    }
}

// The account "a.b" gives "a%2Eb.sqlite". A '%' is itself written as %25, so different accounts
// give different names.
std::string SqliteCloudStore::PathFor(const std::string& dataDir, const std::string& account) {
    std::string name;
    // Unsigned, because a byte above 127 could be negative as a plain char and would then print as
    // more than two digits.
    for (unsigned char c : account) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain) {
            name.push_back(static_cast<char>(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            name += buf;
        }
    }
    // A lone '%' cannot clash with another account, since an encoded '%' is followed by two hex
    // digits.
    if (name.empty())
        name.push_back('%');
    return dataDir + "/cloud/" + name + ".sqlite";
}

bool SqliteCloudStore::ReadAll(const std::string& path,
                               std::vector<std::pair<std::string, Value>>* out,
                               std::string* error) {
    out->clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // Without an error the file is known to be missing, which is an empty store; with one its
        // state is unknown, which is a failure.
        if (!ec)
            return true;
        if (error)
            *error = "cannot read profile store " + path + ": " + ec.message();
        return false;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string failure;
    bool hasTable = false;
    if (rc == SQLITE_OK) {
        WaitWhenBusy(db);
        // Asking sqlite_master tells a file without the table from one that cannot be read.
        // Preparing the query on kv would fail for both.
        SqliteStatement has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kv'");
        rc = has ? has.Step() : SQLITE_ERROR;
        hasTable = rc == SQLITE_ROW;
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK && !hasTable) {
        // Created but not yet given its table (an empty file too): nothing is stored.
    } else if (rc == SQLITE_OK) {
        SqliteStatement st(db, "SELECT key, kind, value FROM kv ORDER BY key");
        rc = st ? SQLITE_OK : SQLITE_ERROR;
        // Entered with OK from the prepare and continued while rows come; SQLITE_DONE is the one
        // ending that counts as success.
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = st.Step();
            if (rc != SQLITE_ROW)
                break;
            std::string key = st.ColumnText(0);
            std::int64_t kind = st.ColumnInt(1);
            if (kind == kBool) {
                out->emplace_back(key, st.ColumnInt(2) != 0);
            } else if (kind == kDouble) {
                out->emplace_back(key, st.ColumnDouble(2));
            } else if (kind == kString) {
                out->emplace_back(key, st.ColumnText(2));
            } else {
                // An unknown kind fails the whole read, so that a partial list is not taken for
                // the full one.
                failure = "a value of no known type under " + key;
                break;
            }
        }
        if (failure.empty() && rc != SQLITE_DONE)
            failure = ErrorOf(db);
    } else {
        failure = ErrorOf(db);
    }
    sqlite3_close(db);
    if (failure.empty())
        return true;
    out->clear();
    if (error)
        *error = "cannot read profile store " + path + ": " + failure;
    return false;
}

}  // namespace fs
