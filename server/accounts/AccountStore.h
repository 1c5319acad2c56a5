#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/AccountMessages.h"

struct sqlite3;

namespace fs {
class SqliteStatement;
}

namespace fs::server::accounts {

using TokenHash = std::array<unsigned char, 32>;

struct AccountRow {
    std::int64_t id = 0;
    std::string name;
    std::string passwordHash;  // the Argon2id string, never the password
};

// A kept session and its account.
struct SessionRow {
    AccountRow account;
    std::int64_t expiresAt = 0;  // seconds since 1970
};

// The totals a counter may reach: a write that would leave them changes nothing.
struct TotalRange {
    double min, max;
};

// The accounts of the server in one SQLite database (WAL, synchronous FULL: a call that
// changes something returns once the change is on disk): accounts with their password hashes,
// session tokens (their hashes only) with expiry, each account's profile, achievements and
// leaderboard scores. Not thread-safe: the owner serialises every call. Times are seconds
// since 1970 from the clock it is given.
class AccountStore {
  public:
    using Clock = std::function<std::int64_t()>;

    // Opens or creates the database at `path`; nullptr, with `error`, when it cannot be used:
    // a file that is not a sound accounts database (it fails SQLite's quick check or lacks a
    // table) is never opened for use. A file that can only be read is opened read-only
    // (`readOnly()`); every change then fails.
    static std::unique_ptr<AccountStore> Open(const std::string& path, Clock clock,
                                              std::string& error);
    bool readOnly() const { return m_readOnly; }
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    std::int64_t Now() const { return m_clock(); }

    // A new account; nullopt when the name is taken (names compare without case) or the
    // database fails (`failed` set).
    std::optional<std::int64_t> Create(const std::string& name, const std::string& passwordHash,
                                       bool& failed);
    // The account of `name` (compared without case); nullopt when there is none or the
    // database fails (`failed` set).
    std::optional<AccountRow> Find(const std::string& name, bool& failed);
    // A new password: its hash replaces the old one, every session ends, and `token` becomes
    // the one session of the account; all or nothing.
    bool ChangePassword(std::int64_t account, const std::string& passwordHash,
                        const TokenHash& token, std::int64_t expiresAt);

    // Keeps a session token's hash, valid until `expiresAt`.
    bool AddSession(std::int64_t account, const TokenHash& token, std::int64_t expiresAt);
    // The session of a token that is kept and not expired.
    std::optional<SessionRow> FindSession(const TokenHash& token);
    // Ends every session of the account except `keep` (when given).
    bool EndSessions(std::int64_t account, const std::optional<TokenHash>& keep);

    // Every stored key of the account's profile, in key order.
    std::vector<protocol::ProfileEntry> Profile(std::int64_t account);
    // Applies one write (the caller has checked key and type): a set, or an addition to a
    // counter; raising the peak coin when the merged coins pass it. Returns the entries it
    // changed, the written key first, each with its new sequence number; empty on failure.
    // A write numbered `op` (> 0) by `device` that was applied before changes nothing: the
    // answer is the key's stored entry alone and `repeated` is set. With `range`, an addition
    // whose total would leave it changes nothing: the answer is empty and `outOfRange` set.
    std::vector<protocol::ProfileEntry> Write(std::int64_t account, const std::string& key,
                                              bool add, const protocol::ProfileValue& value,
                                              const std::string& device = "", std::int64_t op = 0,
                                              bool* repeated = nullptr,
                                              const TotalRange* range = nullptr,
                                              bool* outOfRange = nullptr);

    // What a finished server-run match gives one account, and how its settlement went.
    struct MatchPayout {
        double pay = 0;
        double experience = 0;
        bool won = false;
    };
    struct SettleResult {
        bool ok = false;        // false: the database failed and nothing changed
        bool repeated = false;  // the match was settled for the account before: nothing changed
        std::vector<protocol::ProfileEntry> changed;  // with their new sequence numbers
    };
    // Settles server-run match `matchId` for the account in one transaction: "COIN" grows by
    // the pay (the peak coin follows it), "EXPERIENCE" by the experience, "WON" or "LOST" by
    // one, and the experience leaderboard records the new experience; at most once per account
    // and match.
    SettleResult Settle(std::int64_t account, const std::string& matchId,
                        const MatchPayout& payout);

    // Unlocks an achievement once, keeping the first time; `first` tells whether this call did.
    std::optional<protocol::AchievementEntry> Unlock(std::int64_t account, const std::string& id,
                                                     bool& first);
    std::int64_t AchievementCount(std::int64_t account);
    std::vector<protocol::AchievementEntry> Achievements(std::int64_t account);

    // Keeps the account's best score of the day; returns its all-time best.
    std::optional<std::int64_t> ReportScore(const std::string& leaderboard, std::int64_t account,
                                            std::int64_t score);
    // The best `top` accounts of the scope (equal scores share a rank and are listed by account
    // name) and the account's own row.
    protocol::LeaderboardPage Leaderboard(const std::string& leaderboard,
                                          protocol::LeaderboardScope scope, int top,
                                          std::int64_t account);

  private:
    AccountStore(sqlite3* db, Clock clock, bool readOnly);
    std::optional<protocol::ProfileValue> Stored(std::int64_t account, const std::string& key);
    bool Put(std::int64_t account, const std::string& key, const protocol::ProfileValue& value,
             std::int64_t seq);
    // First and last day of a scope, in days since 1970.
    std::pair<std::int64_t, std::int64_t> Days(protocol::LeaderboardScope scope) const;

    sqlite3* m_db;
    Clock m_clock;
    bool m_readOnly;
};

}  // namespace fs::server::accounts
