/*
 * Keeps one account's sign-in, achievements and best scores in SQLite and answers each request
 * through a task posted to the main thread. Authenticate comes first: it opens the database, fills
 * the in-memory sets of unlocked ids and best scores, and its posted task then marks the account
 * signed in. Reports fail until that mark is set; afterwards they compare with the memory copy and
 * write only what improves on it. Database work happens inside the call itself, while the callback
 * waits for the posted task. The two listing methods read the database directly and need it open,
 * not a completed sign-in.
 */
#include "platform/local/LocalGameServices.h"

#include <sqlite3.h>

#include "platform/local/SqliteOpen.h"
#include "platform/local/SqliteSetAside.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/engine/Log.h"
#include "platform/local/SqliteStatement.h"

namespace fs {

namespace {
// Runs at each open, so each table is created only when absent. The primary keys are also what the
// later statements rely on: the ON CONFLICT targets must match them, and INSERT OR IGNORE needs
// one to detect a repeated achievement.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS accounts (account TEXT PRIMARY KEY, alias TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS achievements ("
    "  account TEXT NOT NULL, id TEXT NOT NULL, unlocked_at INTEGER NOT NULL,"
    "  PRIMARY KEY(account, id));"
    "CREATE TABLE IF NOT EXISTS leaderboard ("
    "  board TEXT NOT NULL, account TEXT NOT NULL, score INTEGER NOT NULL,"
    "  updated_at INTEGER NOT NULL, PRIMARY KEY(board, account));";

// Whole seconds of the system clock, the unit of both unlocked_at and updated_at.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

LocalGameServices::LocalGameServices(Options options, PostToMain post)
    : m_options(std::move(options)), m_post(std::move(post)) {}

LocalGameServices::~LocalGameServices() {
    // Dropped first, so a task that is still queued finds its weak pointer expired and does not
    // touch the members destroyed below.
    m_alive.reset();
    m_scoreUpsert.reset();  // a statement left open would keep the database from closing
    sqlite3_close(m_db);
}

template <typename Task>
void LocalGameServices::Later(Task task) {
    // The posted function holds only a weak reference: it does not prolong the life of these
    // services, and it tests that they still exist before running a task that may have captured
    // `this`.
    std::weak_ptr<int> alive = m_alive;
    m_post([alive, task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

bool LocalGameServices::Open(std::string* error) {
    // A later sign-in reuses the open connection. After a failed open m_db is still null, so the
    // next Authenticate tries again.
    if (m_db)
        return true;
    // An in-memory database has no file on disk to set aside.
    if (m_options.path != ":memory:")
        SetAsideDeviceStore(m_options.path, "game services store", "Achievements and scores");
    std::string why;
    bool busy = false;
    sqlite3* db =
        OpenSqliteStore(m_options.path, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;",
                        kSchema, true, &why, &busy);
    // A lock held elsewhere gets its own wording, because the remedy is to close the other copy;
    // other failures pass on the reason from the open.
    if (!db) {
        *error = "game services store " + m_options.path +
                 " cannot be opened: " + (busy ? "another copy of the game has it open" : why);
        return false;
    }
    m_db = db;
    return true;
}

void LocalGameServices::Authenticate(Done done) {
    std::string error;
    bool ok = false;
    if (m_options.unavailable) {
        error = "game services are not available";
    } else if (m_options.signInFails) {
        // The switches are tested before Open, so a simulated failure neither creates nor changes
        // the database.
        error = "sign-in refused";
    } else if (Open(&error)) {
        // Adds the account on its first sign-in and refreshes the alias on later ones, so Ranking
        // shows the current alias beside old scores.
        SqliteStatement up(m_db,
                           "INSERT INTO accounts(account, alias) VALUES(?1, ?2) "
                           "ON CONFLICT(account) DO UPDATE SET alias = excluded.alias");
        up.Bind(1, m_options.account).Bind(2, m_options.alias);
        SqliteStatement unlocked(m_db, "SELECT id FROM achievements WHERE account = ?1");
        SqliteStatement best(m_db, "SELECT board, score FROM leaderboard WHERE account = ?1");
        // The order matters: all three statements must have been prepared before the insert is
        // stepped, so a query that cannot be prepared leaves the accounts table as it was.
        ok = up && unlocked && best && up.Step() == SQLITE_DONE;
        if (ok) {
            unlocked.Bind(1, m_options.account);
            while (unlocked.Step() == SQLITE_ROW)
                m_unlocked.insert(unlocked.ColumnText(0));
            best.Bind(1, m_options.account);
            while (best.Step() == SQLITE_ROW)
                m_best[best.ColumnText(0)] = best.ColumnInt(1);
        } else {
            error = std::string("sign-in failed: ") + sqlite3_errmsg(m_db);
        }
    }
    // The signed-in flag changes in the posted task, just before the callback, so a report made
    // between Authenticate and its answer is still refused as not signed in.
    Later([this, ok, error, done = std::move(done)] {
        if (ok)
            m_signedIn = true;
        done(ok, ok ? ErrorText() : ErrorText(error));
    });
}

void LocalGameServices::LoadFriends(FriendsDone done) {
    // Taken at the time of the call; a sign-in that completes before the answer is delivered does
    // not alter it.
    bool ok = m_signedIn;
    Later([ok, done = std::move(done)] {
        if (ok) {
            done(std::vector<GameFriend>{}, ErrorText());
        } else {
            done(std::nullopt, ErrorText("not signed in"));
        }
    });
}

void LocalGameServices::ReportProgress(const std::string& achievementId, double percent,
                                       Done done) {
    std::string error;
    if (!m_signedIn) {
        // A percentage below 100, or an id already unlocked, matches neither branch: error stays
        // empty and the caller is told of success with nothing written. So 60 percent is accepted
        // but not stored.
        error = "not signed in";
    } else if (percent >= 100 && !m_unlocked.count(achievementId)) {
        SqliteStatement st(m_db,
                           "INSERT OR IGNORE INTO achievements(account, id, unlocked_at) "
                           "VALUES(?1, ?2, ?3)");
        st.Bind(1, m_options.account).Bind(2, achievementId).Bind(3, Now());
        // The id enters the set only once the row is written, so a failed write is tried again at
        // the next report.
        if (st && st.Step() == SQLITE_DONE) {
            m_unlocked.insert(achievementId);
        } else {
            error = sqlite3_errmsg(m_db);
        }
    }
    bool ok = error.empty();
    Later([ok, error, done = std::move(done)] { done(ok, ok ? ErrorText() : ErrorText(error)); });
}

void LocalGameServices::ReportScore(const std::string& leaderboardId, std::int64_t score,
                                    Done done) {
    std::string error;
    if (!m_signedIn) {
        // A score that does not beat the known best succeeds without touching the database: with
        // 700 kept, 700 or 500 writes nothing and 701 goes on to the upsert. A board with no entry
        // yet takes any score, zero and negatives included.
        error = "not signed in";
    } else if (auto it = m_best.find(leaderboardId); it == m_best.end() || score > it->second) {
        // Prepared at the first score that needs writing, and again when the kept statement tests
        // false, so one failed preparation does not block later scores.
        if (!m_scoreUpsert || !*m_scoreUpsert) {
            // The WHERE clause repeats the comparison inside the database, so a higher score
            // stored by another connection since sign-in is not overwritten by a lower one.
            m_scoreUpsert = std::make_unique<SqliteStatement>(
                m_db,
                "INSERT INTO leaderboard(board, account, score, updated_at) "
                "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(board, account) DO UPDATE SET "
                "score = excluded.score, updated_at = excluded.updated_at "
                "WHERE excluded.score > leaderboard.score");
        }
        SqliteStatement& st = *m_scoreUpsert;
        // The statement outlives this call, and SQLite refuses new bindings on one that was
        // stepped and not reset.
        SqliteResetGuard reset(st);
        st.Bind(1, leaderboardId).Bind(2, m_options.account).Bind(3, score).Bind(4, Now());
        if (st && st.Step() == SQLITE_DONE) {
            m_best[leaderboardId] = score;
        } else {
            error = sqlite3_errmsg(m_db);
        }
    }
    bool ok = error.empty();
    Later([ok, error, done = std::move(done)] { done(ok, ok ? ErrorText() : ErrorText(error)); });
}

void LocalGameServices::ShowAchievements(Closed closed) {
    Later([closed = std::move(closed)] { closed(ErrorText()); });
}

void LocalGameServices::ShowLeaderboard(const std::string& /*leaderboardId*/,
                                        LeaderboardTimeScope /*scope*/, Closed closed) {
    Later([closed = std::move(closed)] { closed(ErrorText()); });
}

// Empty until the database has been opened. The left join keeps a score whose account has no
// accounts row and gives it an empty alias. Scores of 300 for b, 300 for a and 500 for c come back
// as c, a, b.
std::vector<LocalGameServices::RankEntry> LocalGameServices::Ranking(
    const std::string& leaderboardId) const {
    std::vector<RankEntry> out;
    if (!m_db)
        return out;
    SqliteStatement st(m_db,
                       "SELECT l.account, COALESCE(a.alias, ''), l.score FROM leaderboard l "
                       "LEFT JOIN accounts a ON a.account = l.account WHERE l.board = ?1 "
                       "ORDER BY l.score DESC, l.account");
    st.Bind(1, leaderboardId);
    while (st && st.Step() == SQLITE_ROW) {
        out.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnInt(2)});
    }
    return out;
}

std::vector<LocalGameServices::Unlocked> LocalGameServices::UnlockedAchievements() const {
    std::vector<Unlocked> out;
    if (!m_db)
        return out;
    // Times are whole seconds, so rowid settles the order of achievements unlocked within the same
    // second.
    SqliteStatement st(m_db,
                       "SELECT id, unlocked_at FROM achievements WHERE account = ?1 "
                       "ORDER BY unlocked_at, rowid");
    st.Bind(1, m_options.account);
    while (st && st.Step() == SQLITE_ROW)
        out.push_back({st.ColumnText(0), st.ColumnInt(1)});
    return out;
}

}  // namespace fs
