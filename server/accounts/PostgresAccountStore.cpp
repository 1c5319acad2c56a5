/*
 * Keeps accounts, sessions, profiles, achievements and scores in PostgreSQL over one connection,
 * which is made again when it breaks. The store's operations hand a lambda to `Transact`, which
 * connects if needed, runs it and commits when it returns true. False leaves the database as it
 * was but still counts as a call that worked, so results travel through captured variables. A
 * lambda may run twice, so it resets or overwrites what it captured. Operations that number an
 * account's entries lock its row first, which puts them in order across nodes.
 */
#include "server/accounts/PostgresAccountStore.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <cassert>

#include "protocol/ProfileKeys.h"
#include "server/accounts/AccountRules.h"

namespace fs::server::accounts {

namespace p = protocol;

namespace {

// Made once per database; the advisory lock keeps nodes that start together from racing on it.
constexpr const char* kSchema = R"(
SELECT pg_advisory_xact_lock(7261001);
CREATE TABLE IF NOT EXISTS accounts(
  id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE, pwhash TEXT NOT NULL,
  created BIGINT NOT NULL, seq BIGINT NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, account BIGINT NOT NULL, expires BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(account);
CREATE TABLE IF NOT EXISTS profile(
  account BIGINT NOT NULL, key TEXT NOT NULL, num DOUBLE PRECISION NOT NULL, txt TEXT NOT NULL,
  seq BIGINT NOT NULL, PRIMARY KEY(account, key));
CREATE TABLE IF NOT EXISTS achievements(
  account BIGINT NOT NULL, id TEXT NOT NULL, unlocked_at BIGINT NOT NULL, ord BIGINT NOT NULL,
  PRIMARY KEY(account, id));
CREATE TABLE IF NOT EXISTS applied(
  account BIGINT NOT NULL, device TEXT NOT NULL, last_op BIGINT NOT NULL,
  PRIMARY KEY(account, device));
CREATE TABLE IF NOT EXISTS scores(
  leaderboard TEXT NOT NULL, account BIGINT NOT NULL, day BIGINT NOT NULL, best BIGINT NOT NULL,
  PRIMARY KEY(leaderboard, account, day));
)";

// A value kept as a number (flags as 0 and 1) and a text; the key's kind says which one holds.
std::pair<double, std::string> Columns(const p::ProfileValue& value) {
    // Both columns are NOT NULL, so the one not in use gets 0 or an empty text. For example true
    // becomes (1, empty) and 2.5 becomes (2.5, empty); `Entry` reverses this by the kind of the
    // key, since the row itself does not record the type.
    if (const bool* b = std::get_if<bool>(&value))
        return {*b ? 1.0 : 0.0, std::string()};
    if (const double* d = std::get_if<double>(&value))
        return {*d, std::string()};
    return {0.0, std::get<std::string>(value)};
}

// A row of (key, num, txt, seq) as an entry.
p::ProfileEntry Entry(const pqxx::row& row) {
    // Columns are read by position, so each query that feeds this function must select key, num,
    // txt and seq in that order.
    std::string key = row[0].as<std::string>();
    p::ProfileValue value;
    switch (StoredKind(key)) {
        case p::ProfileKind::Flag:
            value = row[1].as<double>() != 0;
            break;
        case p::ProfileKind::Text:
            value = row[2].as<std::string>();
            break;
        // The remaining kinds, counters and peaks among them, are plain numbers.
        default:
            value = row[1].as<double>();
            break;
    }
    return {std::move(key), std::move(value), row[3].as<std::int64_t>()};
}

// The URI with a bounded wait for the server to answer, unless it sets its own.
std::string WithTimeout(const std::string& uri) {
    if (uri.find("connect_timeout=") != std::string::npos)
        return uri;
    // The parameter starts the query or joins one: without a '?' the URI gets
    // "?connect_timeout=5", with one "&connect_timeout=5". Without a limit a server that does not
    // answer could hold up the caller, and with it every call waiting its turn.
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "connect_timeout=5";
}

// A message of libpq as one line.
std::string OneLine(std::string text) {
    // Line breaks become spaces first, so the one at the end of a message is trimmed with the
    // other trailing blanks: "a\nb\n" comes out as "a b".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

}  // namespace

// Constructing it connects to the server and throws when that fails, so `Connect` builds it inside
// a try block.
struct PostgresAccountStore::Connection {
    explicit Connection(const std::string& uri) : c(uri) {}
    pqxx::connection c;
};

// Refers to the common base of pqxx transactions, so the same kind of lambda runs in a real
// transaction or in the plain mode used for reads. It owns nothing and is valid only while
// `Transact` runs the lambda.
struct PostgresAccountStore::Tx {
    pqxx::transaction_base& t;
};

// Gives back a store only once the server has answered and the tables exist. On failure `error` is
// filled in and the half-made store is destroyed with its connection.
std::unique_ptr<PostgresAccountStore> PostgresAccountStore::Open(const std::string& uri,
                                                                 Clock clock, std::string& error,
                                                                 StoreHooks hooks) {
    std::unique_ptr<PostgresAccountStore> store(
        new PostgresAccountStore(WithTimeout(uri), std::move(clock), std::move(hooks)));
    // Error texts use this form of the location, never the URI itself, which may hold the
    // password.
    const std::string where = RedactedLocation(uri);
    std::string why;
    if (!store->Connect(&why)) {
        error = "cannot reach the accounts database " + where + ": " + why;
        return nullptr;
    }
    try {
        // The whole schema runs in one transaction because the advisory lock is released at its
        // end: a second node waits at the lock until the tables are committed, then finds them and
        // creates nothing.
        pqxx::work w(store->m_connection->c);
        w.exec(kSchema);
        w.commit();
    } catch (const std::exception& e) {
        error =
            "cannot make the tables of the accounts database " + where + ": " + OneLine(e.what());
        return nullptr;
    }
    return store;
}

PostgresAccountStore::PostgresAccountStore(std::string uri, Clock clock, StoreHooks hooks)
    : AccountStore(std::move(clock)), m_uri(std::move(uri)), m_hooks(std::move(hooks)) {}

PostgresAccountStore::~PostgresAccountStore() = default;

// The error hook hears of every failure, while the log gets a lost connection only when the store
// goes from reachable to unreachable; an outage of a hundred calls gives a hundred errors and one
// line. Failures with the connection still up are logged each time.
void PostgresAccountStore::Failed(const std::string& why, bool connectionLost) {
    if (m_hooks.error)
        m_hooks.error();
    if (connectionLost) {
        // Dropping the connection is what makes the next call try a new one.
        m_connection.reset();
        if (m_reachable && m_hooks.log)
            m_hooks.log("the accounts database cannot be reached: " + OneLine(why));
        m_reachable = false;
    } else if (m_hooks.log) {
        m_hooks.log("the accounts database failed: " + OneLine(why));
    }
}

// Returns true with an open connection in m_connection, or false with none after reporting to
// `Failed`. `error` may be null.
bool PostgresAccountStore::Connect(std::string* error) {
    if (m_connection) {
        // Reads what the server sent while the connection was idle, without waiting: a server
        // that stopped or restarted meanwhile has closed it, and it is made anew here instead
        // of failing the call.
        try {
            // An exception here is ignored on purpose, since is_open() below decides whether the
            // connection can still be used.
            m_connection->c.get_notifs();
        } catch (const std::exception&) {
        }
        if (m_connection->c.is_open())
            return true;
    }
    m_connection.reset();
    try {
        m_connection = std::make_unique<Connection>(m_uri);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = OneLine(e.what());
        Failed(e.what(), true);
        return false;
    }
}

// Returns whether the database did its part, not whether the lambda found or changed something: a
// lambda that returns false still gives true here. With `read` there is no transaction to commit,
// so read lambdas return false. At most two attempts are made, and the second only when a
// connection that existed before the call turns out to be broken.
bool PostgresAccountStore::Transact(const std::function<bool(Tx&)>& body, bool read) {
    // Set before anything can fail, so each early return leaves it true; only the success path
    // clears it.
    m_lastFailed = true;
    for (int attempt = 0;; ++attempt) {
        // Taken before `Connect`, which may create the connection. If there was none, a break
        // cannot be blamed on idle time and is not tried again.
        const bool fresh = !m_connection;
        if (!Connect())
            return false;
        try {
            // Exactly one of the two is filled. Both live inside the try block, so they are closed
            // before a handler below resets the connection they use.
            std::optional<pqxx::work> work;
            std::optional<pqxx::nontransaction> single;
            if (read)
                single.emplace(m_connection->c);
            else
                work.emplace(m_connection->c);
            Tx tx{work ? static_cast<pqxx::transaction_base&>(*work) : *single};
            // Without the commit, destroying the pqxx::work rolls back whatever the lambda did.
            if (body(tx) && work)
                work->commit();
            // Logged once, by the first call that works after an outage, because the flag is set
            // right after it.
            if (!m_reachable && m_hooks.log)
                m_hooks.log("the accounts database can be reached again");
            m_reachable = true;
            m_lastFailed = false;
            return true;
        } catch (const pqxx::in_doubt_error& e) {
            // The commit may or may not have happened: never tried again here (a profile
            // write sent again is recognised by its device and number).
            Failed(e.what(), true);
            return false;
        } catch (const pqxx::broken_connection& e) {
            // A connection that broke while idle (the server restarted): one more try on a
            // new one, as nothing was changed.
            if (!fresh && attempt == 0) {
                m_connection.reset();
                continue;
            }
            Failed(e.what(), true);
            // The last handler also receives SQL errors, such as a broken constraint, which leave
            // the connection open. Those are reported at once, since running the same statement
            // again would meet the same error; only a closed connection earns the second attempt.
            return false;
        } catch (const std::exception& e) {
            const bool lost = !m_connection->c.is_open();
            if (lost && !fresh && attempt == 0) {
                m_connection.reset();
                continue;
            }
            Failed(e.what(), lost);
            return false;
        }
    }
}

// A taken name and a database failure both give nullopt, and `failed` tells them apart: for a
// taken name the lambda returns false but `Transact` returns true.
std::optional<std::int64_t> PostgresAccountStore::Create(const std::string& name,
                                                         const std::string& passwordHash,
                                                         bool& failed) {
    std::optional<std::int64_t> id;
    failed = !Transact([&](Tx& tx) {
        id.reset();
        // The unique folded name decides, not a lookup beforehand, so of two nodes creating the
        // same name at once one gets an id back and the other no row.
        auto made = tx.t.exec_params(
            "INSERT INTO accounts(name, folded, pwhash, created) VALUES($1, $2, $3, $4) "
            "ON CONFLICT(folded) DO NOTHING RETURNING id",
            name, FoldedName(name), passwordHash, Now());
        if (made.empty())
            return false;  // taken
        const std::int64_t made_id = made[0][0].as<std::int64_t>();
        // The account is registered here, once: devices that start on it at the same moment
        // then all load these values instead of each writing its own starting profile.
        std::int64_t seq = 0;
        // The entries are numbered from 1 in list order, so the 14 starting values take 1 to 14.
        for (const auto& [key, value] : StartingProfile(name)) {
            auto [num, txt] = Columns(value);
            tx.t.exec_params(
                "INSERT INTO profile(account, key, num, txt, seq) VALUES($1, $2, $3, $4, $5)",
                made_id, key, num, txt, ++seq);
        }
        // The account keeps the last number given, 14, and its next profile write continues with
        // 15.
        tx.t.exec_params("UPDATE accounts SET seq = $1 WHERE id = $2", seq, made_id);
        id = made_id;
        return true;
    });
    // The id may be set already when the commit fails, so it must not be returned without this
    // check.
    if (failed)
        return std::nullopt;
    return id;
}

// A name without an account is a successful read: `failed` stays false and the result is empty.
std::optional<AccountRow> PostgresAccountStore::Find(const std::string& name, bool& failed) {
    std::optional<AccountRow> row;
    failed = !Transact(
        [&](Tx& tx) {
            // Folded by the same function that `Create` uses for the stored column, which is what
            // makes names match without case.
            auto r = tx.t.exec_params("SELECT id, name, pwhash FROM accounts WHERE folded = $1",
                                      FoldedName(name));
            row.reset();
            if (!r.empty())
                row = AccountRow{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(),
                                 r[0][2].as<std::string>()};
            return false;
        },
        true);
    return failed ? std::nullopt : row;
}

// The update, the removal of old sessions and the new session share one transaction, so there is
// no moment when the new password is in force while an old session still works.
bool PostgresAccountStore::ChangePassword(std::int64_t account, const std::string& passwordHash,
                                          const TokenHash& token, std::int64_t expiresAt) {
    bool changed = false;
    const bool ok = Transact([&](Tx& tx) {
        auto r = tx.t.exec_params("UPDATE accounts SET pwhash = $1 WHERE id = $2", passwordHash,
                                  account);
        // An id that matches no account updates no row; the lambda then stops before it would
        // store a session that belongs to nobody.
        changed = r.affected_rows() == 1;
        if (!changed)
            return false;
        tx.t.exec_params("DELETE FROM sessions WHERE account = $1", account);
        tx.t.exec_params("INSERT INTO sessions(token_hash, account, expires) VALUES($1, $2, $3)",
                         TokenHashHex(token), account, expiresAt);
        return true;
    });
    // Both parts are needed: `Transact` also returns true when no account was found, and `changed`
    // may be true although the commit failed.
    return ok && changed;
}

bool PostgresAccountStore::AddSession(std::int64_t account, const TokenHash& token,
                                      std::int64_t expiresAt) {
    return Transact([&](Tx& tx) {
        // Expired sessions of the account go with each new one, so the table stays small.
        tx.t.exec_params("DELETE FROM sessions WHERE account = $1 AND expires <= $2", account,
                         Now());
        // The hash is the primary key, so storing the same token twice raises an error, and the
        // call returns false with the delete above undone.
        tx.t.exec_params("INSERT INTO sessions(token_hash, account, expires) VALUES($1, $2, $3)",
                         TokenHashHex(token), account, expiresAt);
        return true;
    });
}

// The expiry is tested in the query, so an expired session looks just like an unknown token, even
// while its row is still in the table. A session ends at the second `expires` names, as the
// comparison is strict.
std::optional<SessionRow> PostgresAccountStore::FindSession(const TokenHash& token) {
    std::optional<SessionRow> session;
    const bool ok = Transact(
        [&](Tx& tx) {
            auto r = tx.t.exec_params(
                "SELECT a.id, a.name, a.pwhash, s.expires FROM sessions s JOIN accounts a "
                "ON a.id = s.account WHERE s.token_hash = $1 AND s.expires > $2",
                TokenHashHex(token), Now());
            session.reset();
            if (!r.empty()) {
                session = SessionRow{{r[0][0].as<std::int64_t>(), r[0][1].as<std::string>(),
                                      r[0][2].as<std::string>()},
                                     r[0][3].as<std::int64_t>()};
            }
            return false;
        },
        true);
    return ok ? session : std::nullopt;
}

bool PostgresAccountStore::EndSessions(std::int64_t account, const std::optional<TokenHash>& keep) {
    return Transact([&](Tx& tx) {
        // The kept token is compared in the hex form in which the sessions were stored, so its row
        // is left out of the delete.
        tx.t.exec_params("DELETE FROM sessions WHERE account = $1 AND token_hash != $2", account,
                         keep ? TokenHashHex(*keep) : std::string());
        return true;
    });
}

std::vector<p::ProfileEntry> PostgresAccountStore::Profile(std::int64_t account) {
    std::vector<p::ProfileEntry> out;
    Transact(
        [&](Tx& tx) {
            out.clear();
            // The "C" collation sorts by byte value, so the key order does not depend on the
            // locale of the database.
            auto r = tx.t.exec_params(
                "SELECT key, num, txt, seq FROM profile WHERE account = $1 ORDER BY key COLLATE "
                "\"C\"",
                account);
            for (const pqxx::row& row : r) {
                // Rows whose key the protocol does not know are passed over, as `StoredKind`
                // accepts known keys only.
                if (p::FindProfileKey(row[0].as<std::string>()))
                    out.push_back(Entry(row));
            }
            return false;
        },
        true);
    return out;
}

// The kind of the key decides what happens: a counter adds, a peak keeps the larger number, and
// other kinds take the new value. The number check, the new entries and the account's seq belong
// to one transaction. An unknown account gives an empty answer with neither flag set.
std::vector<p::ProfileEntry> PostgresAccountStore::Write(
    std::int64_t account, const std::string& key, [[maybe_unused]] bool add,
    const p::ProfileValue& value, const std::string& device, std::int64_t op, bool* repeated,
    const TotalRange* range, bool* outOfRange) {
    std::vector<p::ProfileEntry> changed;
    bool again = false, outside = false;
    const bool ok = Transact([&](Tx& tx) {
        changed.clear();
        again = outside = false;
        // The account's row is locked first: writes of one account from any node follow one
        // another, each adding to what the one before left.
        auto seqRow =
            tx.t.exec_params("SELECT seq FROM accounts WHERE id = $1 FOR UPDATE", account);
        if (seqRow.empty())
            return false;
        std::int64_t seq = seqRow[0][0].as<std::int64_t>();
        // Reads inside the transaction and after the lock, so the value cannot be changed by
        // another writer before this one commits.
        auto stored = [&](const std::string& k) -> std::optional<p::ProfileEntry> {
            auto r = tx.t.exec_params(
                "SELECT key, num, txt, seq FROM profile WHERE account = $1 AND key = $2", account,
                k);
            if (r.empty())
                return std::nullopt;
            return Entry(r[0]);
        };
        auto storedNumber = [&](const std::string& k) -> std::optional<double> {
            auto e = stored(k);
            if (e && std::holds_alternative<double>(e->value))
                return std::get<double>(e->value);
            return std::nullopt;
        };
        // A write without a device or with a number of 0 skips this check and is applied each time
        // it is sent.
        if (!device.empty() && op > 0) {
            auto last = tx.t.exec_params(
                "SELECT last_op FROM applied WHERE account = $1 AND device = $2", account, device);
            // Only the highest number per device is kept, so a device has to send its writes in
            // rising order: after number 7, numbers 7 and 5 both count as repeats and 8 is
            // applied.
            if (!last.empty() && last[0][0].as<std::int64_t>() >= op) {
                again = true;
                auto e = stored(key);
                // If the key has no stored row, the sent value is returned with sequence number 0,
                // so a repeat still answers with one entry.
                changed.push_back(e ? *e : p::ProfileEntry{key, value, 0});
                return false;
            }
            // Recorded in the same transaction as the change it stands for. If the range check
            // below refuses the write, this row is rolled back too, and the same number can be
            // used again.
            tx.t.exec_params(
                "INSERT INTO applied(account, device, last_op) VALUES($1, $2, $3) "
                "ON CONFLICT(account, device) DO UPDATE SET last_op = excluded.last_op",
                account, device, op);
        }
        const p::ProfileKind kind = StoredKind(key);
        p::ProfileValue next = value;
        if (kind == p::ProfileKind::Counter) {
            assert(add);
            // A counter without a row starts from 0.
            const double total = storedNumber(key).value_or(0) + std::get<double>(value);
            // Written as a negated "inside" test so that a total that is not a number is refused
            // too. With 100 stored, a write of -150 and a minimum of 0, the total of -50 is
            // outside and nothing is stored.
            if (range && !(total >= range->min && total <= range->max)) {
                outside = true;
                return false;
            }
            next = total;
        } else if (kind == p::ProfileKind::Peak) {
            // A smaller number does not lower the peak: with 30000 stored, 20000 leaves 30000. The
            // entry is still written and gets a new sequence number.
            next = std::max(storedNumber(key).value_or(std::get<double>(value)),
                            std::get<double>(value));
        }
        changed.push_back({key, next, ++seq});
        if (key == p::kCoinKey) {
            auto peak = storedNumber(std::string(p::kPeakCoinKey));
            const double coins = std::get<double>(next);
            // Compared with the merged total, not the amount sent. The peak entry comes second and
            // takes the next number, which keeps the written key first in the answer.
            if (!peak || coins > *peak)
                changed.push_back({std::string(p::kPeakCoinKey), coins, ++seq});
        }
        for (const p::ProfileEntry& e : changed) {
            auto [num, txt] = Columns(e.value);
            tx.t.exec_params(
                "INSERT INTO profile(account, key, num, txt, seq) VALUES($1, $2, $3, $4, $5) "
                "ON CONFLICT(account, key) DO UPDATE SET num = excluded.num, txt = excluded.txt, "
                "seq = excluded.seq",
                account, e.key, num, txt, e.seq);
        }
        // Stores the last number given out; the row lock holds until the commit, so no other write
        // can read the old one and give the same numbers again.
        tx.t.exec_params("UPDATE accounts SET seq = $1 WHERE id = $2", seq, account);
        return true;
    });
    // The flags are reported only when the call reached its end, so a failed call is not taken for
    // a repeat or a refused total.
    if (repeated)
        *repeated = ok && again;
    if (outOfRange)
        *outOfRange = ok && outside;
    if (!ok || outside)
        return {};
    return changed;
}

std::optional<p::AchievementEntry> PostgresAccountStore::Unlock(std::int64_t account,
                                                                const std::string& id,
                                                                bool& first) {
    std::optional<p::AchievementEntry> entry;
    const bool ok = Transact([&](Tx& tx) {
        entry.reset();
        // Locked like a profile write, so the order numbers of one account stay distinct.
        if (tx.t.exec_params("SELECT 1 FROM accounts WHERE id = $1 FOR UPDATE", account).empty())
            return false;
        // The order number is the count of achievements held so far: the first gets 0, the next 1.
        // If the account already has this one, the conflict clause leaves the old row and its time
        // as they were.
        auto ins = tx.t.exec_params(
            "INSERT INTO achievements(account, id, unlocked_at, ord) VALUES($1, $2, $3, "
            "(SELECT COUNT(*) FROM achievements WHERE account = $1)) ON CONFLICT DO NOTHING",
            account, id, Now());
        first = ins.affected_rows() > 0;
        // Read back instead of using the current time, because after a conflict the answer must
        // carry the time of the first unlock.
        auto r = tx.t.exec_params(
            "SELECT unlocked_at FROM achievements WHERE account = $1 AND id = $2", account, id);
        if (r.empty())
            return false;
        entry = p::AchievementEntry{id, r[0][0].as<std::int64_t>()};
        return true;
    });
    return ok ? entry : std::nullopt;
}

// COUNT gives one row even for an account with no achievements, so reading the first field needs
// no check. The result is 0 both then and when the read fails; lastCallFailed() tells them apart.
std::int64_t PostgresAccountStore::AchievementCount(std::int64_t account) {
    std::int64_t count = 0;
    Transact(
        [&](Tx& tx) {
            count = tx.t.exec_params("SELECT COUNT(*) FROM achievements WHERE account = $1",
                                     account)[0][0]
                        .as<std::int64_t>();
            return false;
        },
        true);
    return count;
}

std::vector<p::AchievementEntry> PostgresAccountStore::Achievements(std::int64_t account) {
    std::vector<p::AchievementEntry> out;
    Transact(
        [&](Tx& tx) {
            out.clear();
            // Sorted by the order number, not the time, so achievements unlocked in the same
            // second keep their order.
            auto r = tx.t.exec_params(
                "SELECT id, unlocked_at FROM achievements WHERE account = $1 ORDER BY ord",
                account);
            for (const pqxx::row& row : r)
                out.push_back({row[0].as<std::string>(), row[1].as<std::int64_t>()});
            return false;
        },
        true);
    return out;
}

std::optional<std::int64_t> PostgresAccountStore::ReportScore(const std::string& leaderboard,
                                                              std::int64_t account,
                                                              std::int64_t score) {
    // The day is fixed before the transaction, so a second attempt that runs past midnight still
    // files the score under the same day.
    const std::int64_t today = Days(p::LeaderboardScope::Today).first;
    std::optional<std::int64_t> best;
    const bool ok = Transact([&](Tx& tx) {
        // One row is kept per account and day, and a lower score on the same day leaves it alone.
        // The scopes of `Leaderboard` are built from these rows.
        tx.t.exec_params(
            "INSERT INTO scores(leaderboard, account, day, best) VALUES($1, $2, $3, $4) "
            "ON CONFLICT(leaderboard, account, day) DO UPDATE SET best = "
            "GREATEST(scores.best, excluded.best)",
            leaderboard, account, today, score);
        // The best over all days, so with 120 yesterday and 90 today the answer is 120. The insert
        // above guarantees at least one row, so MAX is not null here.
        auto r =
            tx.t.exec_params("SELECT MAX(best) FROM scores WHERE leaderboard = $1 AND account = $2",
                             leaderboard, account);
        best = r[0][0].as<std::int64_t>();
        return true;
    });
    return ok ? best : std::nullopt;
}

// Lists the best rows first, then looks up the account's own row separately if the list did not
// contain it. Both queries start from kBest, so they agree on the days and on how the best score
// is found.
p::LeaderboardPage PostgresAccountStore::Leaderboard(const std::string& leaderboard,
                                                     p::LeaderboardScope scope, int top,
                                                     std::int64_t account) {
    p::LeaderboardPage page;
    auto [first, last] = Days(scope);
    // Ends before GROUP BY so that each query can add its own conditions. The left join keeps
    // accounts that have no nickname row, and COALESCE gives them an empty text.
    constexpr const char* kBest =
        "SELECT s.account, a.name, COALESCE(n.txt, ''), MAX(s.best) AS score FROM scores s "
        "JOIN accounts a ON a.id = s.account "
        "LEFT JOIN profile n ON n.account = s.account AND n.key = 'NICKNAME' "
        "WHERE s.leaderboard = $1 AND s.day BETWEEN $2 AND $3 ";
    Transact(
        [&](Tx& tx) {
            page = {};
            page.leaderboard = leaderboard;
            page.scope = scope;
            // The folded name settles the order of equal scores, which also makes it certain which
            // of them fit within the limit.
            auto rows = tx.t.exec_params(std::string(kBest) +
                                             "GROUP BY s.account, a.name, a.folded, n.txt "
                                             "ORDER BY score DESC, a.folded COLLATE \"C\" LIMIT $4",
                                         leaderboard, first, last, std::int64_t{top});
            int index = 0;
            for (const pqxx::row& r : rows) {
                ++index;
                p::LeaderboardRow row{index, r[1].as<std::string>(), r[2].as<std::string>(),
                                      r[3].as<std::int64_t>()};
                // An equal score takes over the rank of the row before, while the index goes on
                // counting: scores 50, 40, 40, 30 get the ranks 1, 2, 2, 4.
                if (!page.rows.empty() && page.rows.back().score == row.score)
                    row.rank = page.rows.back().rank;
                // Copied after the rank is settled and before the row is moved into the list.
                if (r[0].as<std::int64_t>() == account)
                    page.own = row;
                page.rows.push_back(std::move(row));
            }
            if (page.own)
                return false;
            auto own = tx.t.exec_params(
                std::string(kBest) + "AND s.account = $4 GROUP BY s.account, a.name, n.txt",
                leaderboard, first, last, account);
            // The account has no score in this scope, so the page goes back without an own row.
            if (own.empty())
                return false;
            p::LeaderboardRow row{0, own[0][1].as<std::string>(), own[0][2].as<std::string>(),
                                  own[0][3].as<std::int64_t>()};
            // Counts the accounts whose best in the scope is strictly higher; one more than that
            // is the rank, by the same rule as in the list. Five accounts above give rank 6,
            // however many share the account's score.
            auto above = tx.t.exec_params(
                "SELECT COUNT(*) FROM (SELECT account FROM scores WHERE leaderboard = $1 AND day "
                "BETWEEN $2 AND $3 GROUP BY account HAVING MAX(best) > $4) AS higher",
                leaderboard, first, last, row.score);
            row.rank = static_cast<int>(above[0][0].as<std::int64_t>()) + 1;
            page.own = row;
            return false;
        },
        true);
    return page;
}

}  // namespace fs::server::accounts
