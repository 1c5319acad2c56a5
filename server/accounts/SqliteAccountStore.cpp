/*
 * Keeps accounts, sessions, profiles, achievements and scores in one SQLite file behind a single
 * connection. Opening checks the file before anything writes to it, then creates the tables and
 * hands the connection to the store, which closes it on destruction. Changes that span several
 * statements run inside a local transaction object, so an early return undoes them;
 * single-statement changes commit on their own. Profile entries carry numbers drawn from a counter
 * on the account's row, and that counter must be saved in the same transaction as the entries that
 * used it.
 */
#include "server/accounts/SqliteAccountStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>

#include "platform/local/SqliteStatement.h"
#include "protocol/ProfileKeys.h"

namespace fs::server::accounts {

namespace p = protocol;

namespace {

// Every statement uses IF NOT EXISTS, so running this on an existing file leaves its tables and
// data alone. profile.value has no declared type, so SQLite keeps a number or text as it was bound
// and the reader picks the type by key. accounts.seq holds the last number given to a profile
// entry of that account. scores keeps one row per account and day, which lets a leaderboard cover
// a range of days.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, pwhash TEXT NOT NULL,
  created INTEGER NOT NULL, seq INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, account INTEGER NOT NULL, expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account);
CREATE TABLE IF NOT EXISTS profile(
  account INTEGER NOT NULL, key TEXT NOT NULL, value, seq INTEGER NOT NULL,
  PRIMARY KEY(account, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS achievements(
  account INTEGER NOT NULL, id TEXT NOT NULL, unlocked_at INTEGER NOT NULL, ord INTEGER NOT NULL,
  PRIMARY KEY(account, id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS applied(
  account INTEGER NOT NULL, device TEXT NOT NULL, last_op INTEGER NOT NULL,
  PRIMARY KEY(account, device)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS scores(
  leaderboard TEXT NOT NULL, account INTEGER NOT NULL, day INTEGER NOT NULL, best INTEGER NOT NULL,
  PRIMARY KEY(leaderboard, account, day)) WITHOUT ROWID;
)";

// A transaction that rolls back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at the start, so values read inside the transaction
    // cannot be changed by another connection before they are written back. If the lock cannot be
    // had, no transaction is open and callers must stop on ok().
    explicit Transaction(sqlite3* db) : m_db(db) {
        m_open = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool ok() const { return m_open; }
    bool Commit() {
        if (!m_open)
            return false;
        // Cleared before the attempt, because both outcomes below end the transaction here and the
        // destructor must not roll back again.
        m_open = false;
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        // A COMMIT that fails, for instance because the database is busy, can leave the
        // transaction open; without this the next BEGIN on the connection would fail.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

  private:
    // Borrowed from the store, which must outlive this object.
    sqlite3* m_db;
    bool m_open = false;
};

}  // namespace

namespace {

// Must name the tables of kSchema. The check that uses this list runs before the schema does, so a
// table added to both makes files created earlier count as damaged unless they are upgraded first.
constexpr const char* kTables[] = {"accounts",     "sessions", "profile",
                                   "achievements", "applied",  "scores"};

// Empty when the open database passes SQLite's quick check and holds every table (or none, a
// new file); otherwise what is wrong with it.
std::string Damage(sqlite3* db) {
    // SQLite does not read the file when opening it, so a file that is no database at all shows up
    // here, as a step that gives no row.
    SqliteStatement quick(db, "PRAGMA quick_check");
    int rc = quick ? quick.Step() : SQLITE_ERROR;
    if (rc != SQLITE_ROW)
        return sqlite3_errmsg(db);
    // A sound file yields the single row "ok"; otherwise the first row describes a problem, and
    // that one is enough to refuse the file.
    if (std::string verdict = quick.ColumnText(0); verdict != "ok")
        return "damaged pages (" + verdict + ")";
    int found = 0;
    std::string missing;
    for (const char* table : kTables) {
        SqliteStatement has(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        has.Bind(1, std::string(table));
        // Row and done are the two normal answers, present and absent. Anything else is a failed
        // read and must not pass for a missing table.
        rc = has.Step();
        if (rc == SQLITE_ROW)
            ++found;
        else if (rc == SQLITE_DONE)
            missing = table;
        else
            return sqlite3_errmsg(db);
    }
    // With none of the tables the file is taken as new and passes. With some but not all it is
    // refused, so the schema does not quietly fill the gap with an empty table; the message names
    // the last absent one in list order.
    if (found > 0 && !missing.empty())
        return "no table " + missing;
    return {};
}

}  // namespace

std::unique_ptr<SqliteAccountStore> SqliteAccountStore::Open(const std::string& path, Clock clock,
                                                             std::string& error) {
    sqlite3* db = nullptr;
    // `why` is already a complete string when this runs, which matters because SQLite's error text
    // belongs to the connection closed here. Closing a null handle does nothing.
    auto fail = [&](const std::string& why) {
        error = why;
        sqlite3_close(db);
        return nullptr;
    };
    // A failed open usually still returns a handle, which holds the error text and has to be
    // closed; it is null only when SQLite could not allocate it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        return fail("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
    }
    // Lets a statement wait up to 5000 ms for another connection's lock before it fails as busy.
    // It is set before the first read so the check below benefits too.
    sqlite3_busy_timeout(db, 5000);
    const std::string wayOut =
        "; the server does not start on it: restore it from a backup, or move it away (with "
        "its -wal and -shm files) to start with no accounts";
    // Comes before the journal mode and schema statements, so a file that fails the check is
    // refused without having been altered by them.
    if (std::string why = Damage(db); !why.empty())
        return fail(path + " is not a sound accounts database: " + why + wayOut);
    // SQLite may fall back to read-only access when the file is write-protected, even though
    // writing was asked for. The statements below write, so they are skipped then.
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    char* why = nullptr;
    // WAL lets readers go on while a write is under way, and FULL syncs the log at each commit, so
    // a committed change survives a power loss.
    if (!readOnly && (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr,
                                   nullptr, &why) != SQLITE_OK ||
                      sqlite3_exec(db, kSchema, nullptr, nullptr, &why) != SQLITE_OK)) {
        // Copied first, since the message is SQLite's memory and is freed on the next line.
        std::string text = why ? why : "unknown error";
        sqlite3_free(why);
        return fail(path + " is not a usable accounts database: " + text + wayOut);
    }
    if (readOnly && !Damage(db).empty())
        return fail(path + " can only be read and holds no accounts database");
    return std::unique_ptr<SqliteAccountStore>(
        new SqliteAccountStore(db, std::move(clock), readOnly));
}

// Takes over the open handle; from here on the destructor closes it, not Open.
SqliteAccountStore::SqliteAccountStore(sqlite3* db, Clock clock, bool readOnly)
    : AccountStore(std::move(clock)), m_db(db), m_readOnly(readOnly) {}

SqliteAccountStore::~SqliteAccountStore() {
    sqlite3_close(m_db);
}

std::optional<std::int64_t> SqliteAccountStore::Create(const std::string& name,
                                                       const std::string& passwordHash,
                                                       bool& failed) {
    // Set up front so that the early returns report a database failure. Two paths clear it: a
    // taken name, and a finished commit.
    failed = true;
    Transaction tx(m_db);
    if (!tx.ok())
        return std::nullopt;
    SqliteStatement st(m_db, "INSERT INTO accounts(name, pwhash, created) VALUES(?, ?, ?)");
    st.Bind(1, name).Bind(2, passwordHash).Bind(3, Now());
    if (st.Step() != SQLITE_DONE) {
        // Only the UNIQUE constraint on the name means "already taken", which is an answer and not
        // a failure. The column ignores ASCII case, so "Anna" is refused when "anna" exists.
        failed = sqlite3_extended_errcode(m_db) != SQLITE_CONSTRAINT_UNIQUE;
        return std::nullopt;
    }
    // accounts.id is an alias of the rowid, so this is the new account's id.
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    // The account is registered here, once: devices that start on it at the same moment then
    // all load these values instead of each writing its own starting profile over the others'.
    std::int64_t seq = 0;
    for (const auto& [key, value] : StartingProfile(name)) {
        if (!Put(id, key, value, ++seq))
            return std::nullopt;
    }
    // Saves the last number used. With three starting entries they get 1, 2 and 3, the account
    // stores 3, and its next profile write is numbered 4.
    SqliteStatement seqWrite(m_db, "UPDATE accounts SET seq = ? WHERE id = ?");
    seqWrite.Bind(1, seq).Bind(2, id);
    if (seqWrite.Step() != SQLITE_DONE || !tx.Commit())
        return std::nullopt;
    failed = false;
    return id;
}

// The name matches without regard to ASCII case, and the row returned has the spelling stored at
// creation. An empty result with `failed` false means there is no such account; with `failed` true
// the query broke.
std::optional<AccountRow> SqliteAccountStore::Find(const std::string& name, bool& failed) {
    SqliteStatement st(m_db, "SELECT id, name, pwhash FROM accounts WHERE name = ?");
    st.Bind(1, name);
    const int rc = st.Step();
    failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (rc != SQLITE_ROW)
        return std::nullopt;
    return AccountRow{st.ColumnInt(0), st.ColumnText(1), st.ColumnText(2)};
}

// Replaces the password, ends the account's sessions and starts a new one as a single change, so a
// failure in any step leaves the old password and sessions in place.
bool SqliteAccountStore::ChangePassword(std::int64_t account, const std::string& passwordHash,
                                        const TokenHash& token, std::int64_t expiresAt) {
    Transaction tx(m_db);
    if (!tx.ok())
        return false;
    SqliteStatement st(m_db, "UPDATE accounts SET pwhash = ? WHERE id = ?");
    st.Bind(1, passwordHash).Bind(2, account);
    // Both helpers run on the same connection and so join the open transaction. They must not
    // start one of their own, as SQLite refuses a nested BEGIN. The order matters too: ending
    // sessions after adding the new one would delete it.
    if (st.Step() != SQLITE_DONE || !EndSessions(account, std::nullopt) ||
        !AddSession(account, token, expiresAt)) {
        return false;
    }
    return tx.Commit();
}

bool SqliteAccountStore::AddSession(std::int64_t account, const TokenHash& token,
                                    std::int64_t expiresAt) {
    // Expired sessions of the account go with each new one, so the table stays small.
    SqliteStatement purge(m_db, "DELETE FROM sessions WHERE account = ? AND expires <= ?");
    purge.Bind(1, account).Bind(2, Now());
    // The result is not needed: a row left behind cannot sign anyone in, because FindSession also
    // checks the expiry.
    purge.Step();
    SqliteStatement st(m_db, "INSERT INTO sessions(token_hash, account, expires) VALUES(?, ?, ?)");
    st.Bind(1, TokenHashHex(token)).Bind(2, account).Bind(3, expiresAt);
    return st.Step() == SQLITE_DONE;
}

// A session whose expiry equals the current time is already over, matching the `<=` of the purge
// in AddSession. A failed query also gives an empty result, so callers cannot tell it from an
// unknown token.
std::optional<SessionRow> SqliteAccountStore::FindSession(const TokenHash& token) {
    SqliteStatement st(m_db,
                       "SELECT a.id, a.name, a.pwhash, s.expires FROM sessions s JOIN accounts a "
                       "ON a.id = s.account WHERE s.token_hash = ? AND s.expires > ?");
    st.Bind(1, TokenHashHex(token)).Bind(2, Now());
    if (st.Step() != SQLITE_ROW)
        return std::nullopt;
    return SessionRow{{st.ColumnInt(0), st.ColumnText(1), st.ColumnText(2)}, st.ColumnInt(3)};
}

// With `keep`, the row of that token's hash is left out of the delete. Having nothing to delete is
// still success, since the statement finishes normally with zero rows.
bool SqliteAccountStore::EndSessions(std::int64_t account, const std::optional<TokenHash>& keep) {
    SqliteStatement st(m_db, "DELETE FROM sessions WHERE account = ? AND token_hash != ?");
    st.Bind(1, account).Bind(2, keep ? TokenHashHex(*keep) : std::string());
    return st.Step() == SQLITE_DONE;
}

// Returns the entries in key order. A failed step ends the loop like the end of the data does, so
// the result may be short without any sign of it.
std::vector<p::ProfileEntry> SqliteAccountStore::Profile(std::int64_t account) {
    std::vector<p::ProfileEntry> out;
    SqliteStatement st(m_db, "SELECT key, value, seq FROM profile WHERE account = ? ORDER BY key");
    st.Bind(1, account);
    while (st.Step() == SQLITE_ROW) {
        std::string key = st.ColumnText(0);
        // Rows whose key the protocol does not know are left in the table but not returned.
        if (!p::FindProfileKey(key))
            continue;
        p::ProfileValue value;
        // The column itself does not say which type was meant: a flag is stored as the integer 0
        // or 1, so the key's kind decides how to read it back.
        switch (StoredKind(key)) {
            case p::ProfileKind::Flag:
                value = st.ColumnInt(1) != 0;
                break;
            case p::ProfileKind::Text:
                value = st.ColumnText(1);
                break;
            default:
                value = st.ColumnDouble(1);
                break;
        }
        out.push_back({std::move(key), std::move(value), st.ColumnInt(2)});
    }
    return out;
}

// Goes through Profile to get the value decoded by kind, at the cost of reading the whole profile.
// A key the protocol does not know therefore counts as not stored, even if it has a row.
std::optional<p::ProfileValue> SqliteAccountStore::Stored(std::int64_t account,
                                                          const std::string& key) {
    for (p::ProfileEntry& e : Profile(account)) {
        if (e.key == key)
            return std::move(e.value);
    }
    return std::nullopt;
}

// Inserts the entry or overwrites both value and number. It neither opens a transaction nor
// updates accounts.seq; Create and Write do both around it.
bool SqliteAccountStore::Put(std::int64_t account, const std::string& key,
                             const p::ProfileValue& value, std::int64_t seq) {
    SqliteStatement st(m_db,
                       "INSERT INTO profile(account, key, value, seq) VALUES(?, ?, ?, ?) "
                       "ON CONFLICT(account, key) DO UPDATE SET value = excluded.value, "
                       "seq = excluded.seq");
    st.Bind(1, account).Bind(2, key);
    if (const bool* b = std::get_if<bool>(&value)) {
        st.Bind(3, std::int64_t{*b ? 1 : 0});
    } else if (const double* d = std::get_if<double>(&value)) {
        st.Bind(3, *d);
    } else {
        st.Bind(3, std::get<std::string>(value));
    }
    st.Bind(4, seq);
    return st.Step() == SQLITE_DONE;
}

// Applies one profile change and returns the entries it altered, with their new numbers. An empty
// result means nothing was changed, either because the database failed or because the total left
// its range; `outOfRange` tells them apart. The key's kind decides whether the value is added,
// compared or stored, and `add` is read only by the assertion, hence the attribute.
std::vector<p::ProfileEntry> SqliteAccountStore::Write(std::int64_t account, const std::string& key,
                                                       [[maybe_unused]] bool add,
                                                       const p::ProfileValue& value,
                                                       const std::string& device, std::int64_t op,
                                                       bool* repeated, const TotalRange* range,
                                                       bool* outOfRange) {
    if (repeated)
        *repeated = false;
    if (outOfRange)
        *outOfRange = false;
    Transaction tx(m_db);
    if (!tx.ok())
        return {};
    // Recognises a change that a device sends again. Without a device name or a positive operation
    // number there is nothing to compare, and the change is applied each time it arrives.
    if (!device.empty() && op > 0) {
        SqliteStatement last(m_db, "SELECT last_op FROM applied WHERE account = ? AND device = ?");
        last.Bind(1, account).Bind(2, device);
        // Operation numbers must rise per device: with last_op 7, operations 5 and 7 count as
        // repeats and 8 is applied.
        if (last.Step() == SQLITE_ROW && last.ColumnInt(0) >= op) {
            if (repeated)
                *repeated = true;
            SqliteStatement cur(m_db, "SELECT seq FROM profile WHERE account = ? AND key = ?");
            cur.Bind(1, account).Bind(2, key);
            std::int64_t seq = cur.Step() == SQLITE_ROW ? cur.ColumnInt(0) : 0;
            auto stored = Stored(account, key);
            // Answers with the value as it stands now, which may include later changes by other
            // devices. If no value can be read, the one sent is echoed. Leaving without a commit
            // is fine here, as nothing was written.
            return {{key, stored.value_or(value), seq}};
        }
        // Recorded in the same transaction as the change itself. If a later step fails or the
        // total is out of range, the mark is rolled back too, so the same operation can be sent
        // again and is not mistaken for a repeat.
        SqliteStatement mark(
            m_db,
            "INSERT INTO applied(account, device, last_op) VALUES(?, ?, ?) "
            "ON CONFLICT(account, device) DO UPDATE SET last_op = excluded.last_op");
        mark.Bind(1, account).Bind(2, device).Bind(3, op);
        if (mark.Step() != SQLITE_DONE)
            return {};
    }
    SqliteStatement seqRead(m_db, "SELECT seq FROM accounts WHERE id = ?");
    seqRead.Bind(1, account);
    // No row means the account does not exist; stopping here also undoes the mark above.
    if (seqRead.Step() != SQLITE_ROW)
        return {};
    std::int64_t seq = seqRead.ColumnInt(0);

    std::vector<p::ProfileEntry> changed;
    const p::ProfileKind kind = StoredKind(key);
    auto storedNumber = [&](const std::string& k) -> std::optional<double> {
        auto v = Stored(account, k);
        if (v && std::holds_alternative<double>(*v))
            return std::get<double>(*v);
        return std::nullopt;
    };
    p::ProfileValue next = value;
    if (kind == p::ProfileKind::Counter) {
        assert(add);
        // Adds to the stored total, with a missing one counting as 0: stored 100 and value -30
        // give 70. `value` must hold a double, or std::get throws.
        const double total = storedNumber(key).value_or(0) + std::get<double>(value);
        // Written as a negated "inside the range" so that a NaN total, for which every comparison
        // is false, is refused as well.
        if (range && !(total >= range->min && total <= range->max)) {
            if (outOfRange)
                *outOfRange = true;
            return {};
        }
        next = total;
    } else if (kind == p::ProfileKind::Peak) {
        // Keeps the larger number: stored 50 and value 30 leave 50. The entry is still written and
        // gets a new number.
        next =
            std::max(storedNumber(key).value_or(std::get<double>(value)), std::get<double>(value));
    }
    // Numbers continue from the account's counter. If that stands at 10, a coin change becomes 11,
    // a new coin peak from the same call 12, and 12 is saved on the account below.
    changed.push_back({key, next, ++seq});
    if (key == p::kCoinKey) {
        auto peak = storedNumber(std::string(p::kPeakCoinKey));
        double coins = std::get<double>(next);
        // The peak follows the new coin total and never goes down: when coins fall, only the coin
        // entry is in the result.
        if (!peak || coins > *peak)
            changed.push_back({std::string(p::kPeakCoinKey), coins, ++seq});
    }
    for (const p::ProfileEntry& e : changed) {
        if (!Put(account, e.key, e.value, e.seq))
            return {};
    }
    SqliteStatement seqWrite(m_db, "UPDATE accounts SET seq = ? WHERE id = ?");
    seqWrite.Bind(1, seq).Bind(2, account);
    if (seqWrite.Step() != SQLITE_DONE || !tx.Commit())
        return {};
    return changed;
}

// Unlocks once and keeps the first time: a repeat is ignored by the insert, and the stored time is
// read back and returned. `first` is left untouched if the insert fails.
std::optional<p::AchievementEntry> SqliteAccountStore::Unlock(std::int64_t account,
                                                              const std::string& id, bool& first) {
    // `ord` is the number of achievements the account had before this one, so the first gets 0 and
    // the next 1. It preserves the order of unlocking even when two have the same time.
    SqliteStatement ins(
        m_db,
        "INSERT OR IGNORE INTO achievements(account, id, unlocked_at, ord) "
        "VALUES(?1, ?2, ?3, (SELECT COUNT(*) FROM achievements WHERE account = ?1))");
    ins.Bind(1, account).Bind(2, id).Bind(3, Now());
    if (ins.Step() != SQLITE_DONE)
        return std::nullopt;
    // Is 0 when the row already existed and the insert was ignored. It has to be read before
    // another write on this connection replaces the count.
    first = sqlite3_changes(m_db) > 0;
    SqliteStatement st(m_db, "SELECT unlocked_at FROM achievements WHERE account = ? AND id = ?");
    st.Bind(1, account).Bind(2, id);
    if (st.Step() != SQLITE_ROW)
        return std::nullopt;
    return p::AchievementEntry{id, st.ColumnInt(0)};
}

std::int64_t SqliteAccountStore::AchievementCount(std::int64_t account) {
    SqliteStatement st(m_db, "SELECT COUNT(*) FROM achievements WHERE account = ?");
    st.Bind(1, account);
    // A failed query gives 0 as well, the same as an account with no achievements.
    return st.Step() == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

std::vector<p::AchievementEntry> SqliteAccountStore::Achievements(std::int64_t account) {
    std::vector<p::AchievementEntry> out;
    SqliteStatement st(m_db,
                       "SELECT id, unlocked_at FROM achievements WHERE account = ? ORDER BY ord");
    st.Bind(1, account);
    while (st.Step() == SQLITE_ROW)
        out.push_back({st.ColumnText(0), st.ColumnInt(1)});
    return out;
}

// Stores the best score of the current day but returns the account's best over all days. If
// today's row has 300 and 200 is reported, the row stays at 300; with 500 from an earlier day, the
// result is 500.
std::optional<std::int64_t> SqliteAccountStore::ReportScore(const std::string& leaderboard,
                                                            std::int64_t account,
                                                            std::int64_t score) {
    const std::int64_t today = Days(p::LeaderboardScope::Today).first;
    SqliteStatement st(m_db,
                       "INSERT INTO scores(leaderboard, account, day, best) VALUES(?, ?, ?, ?) "
                       "ON CONFLICT(leaderboard, account, day) DO UPDATE SET best = "
                       "MAX(best, excluded.best)");
    st.Bind(1, leaderboard).Bind(2, account).Bind(3, today).Bind(4, score);
    if (st.Step() != SQLITE_DONE)
        return std::nullopt;
    SqliteStatement best(m_db,
                         "SELECT MAX(best) FROM scores WHERE leaderboard = ? AND account = ?");
    best.Bind(1, leaderboard).Bind(2, account);
    if (best.Step() != SQLITE_ROW)
        return std::nullopt;
    return best.ColumnInt(0);
}

// Builds the top rows for the scope's days, then the account's own row, which is looked up
// separately when it is not among them. Players with equal scores share a rank.
p::LeaderboardPage SqliteAccountStore::Leaderboard(const std::string& leaderboard,
                                                   p::LeaderboardScope scope, int top,
                                                   std::int64_t account) {
    p::LeaderboardPage page;
    page.leaderboard = leaderboard;
    page.scope = scope;
    auto [first, last] = Days(scope);
    // Shared by the two queries below, which append their own endings. ?1 to ?3 mean the same in
    // both, while ?4 is the row limit in one and the account in the other. The left join keeps
    // players who have no nickname.
    constexpr const char* kBest =
        "SELECT s.account, a.name, COALESCE(n.value, ''), MAX(s.best) AS score FROM scores s "
        "JOIN accounts a ON a.id = s.account "
        "LEFT JOIN profile n ON n.account = s.account AND n.key = 'NICKNAME' "
        "WHERE s.leaderboard = ?1 AND s.day BETWEEN ?2 AND ?3 ";
    SqliteStatement rows(
        m_db, (std::string(kBest) + "GROUP BY s.account ORDER BY score DESC, a.name COLLATE NOCASE "
                                    "LIMIT ?4")
                  .c_str());
    rows.Bind(1, leaderboard).Bind(2, first).Bind(3, last).Bind(4, std::int64_t{top});
    int index = 0;
    while (rows.Step() == SQLITE_ROW) {
        ++index;
        p::LeaderboardRow row{index, rows.ColumnText(1), rows.ColumnText(2), rows.ColumnInt(3)};
        // Ties take the rank of the row before, while `index` goes on counting: scores 90, 80, 80,
        // 70 get ranks 1, 2, 2, 4. This relies on the rows arriving by falling score.
        if (!page.rows.empty() && page.rows.back().score == row.score)
            row.rank = page.rows.back().rank;
        // Copied after the rank is settled and before the row is moved into the page.
        if (rows.ColumnInt(0) == account)
            page.own = row;
        page.rows.push_back(std::move(row));
    }
    if (!page.own) {
        SqliteStatement own(m_db,
                            (std::string(kBest) + "AND s.account = ?4 GROUP BY s.account").c_str());
        own.Bind(1, leaderboard).Bind(2, first).Bind(3, last).Bind(4, account);
        if (own.Step() == SQLITE_ROW) {
            p::LeaderboardRow row{0, own.ColumnText(1), own.ColumnText(2), own.ColumnInt(3)};
            // The rank is one more than the number of accounts with a strictly higher best, which
            // agrees with the tie rule above: with 90, 80, 80 and a limit of 2, the third player
            // has one account above and also gets rank 2.
            SqliteStatement above(m_db,
                                  "SELECT COUNT(*) FROM (SELECT MAX(best) AS m FROM scores "
                                  "WHERE leaderboard = ?1 AND day BETWEEN ?2 AND ?3 "
                                  "GROUP BY account HAVING m > ?4)");
            above.Bind(1, leaderboard).Bind(2, first).Bind(3, last).Bind(4, row.score);
            if (above.Step() == SQLITE_ROW)
                row.rank = static_cast<int>(above.ColumnInt(0)) + 1;
            page.own = row;
        }
    }
    return page;
}

}  // namespace fs::server::accounts
