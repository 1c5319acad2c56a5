#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/AccountMessages.h"
#include "protocol/ProfileKeys.h"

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

// Where the accounts of the server are kept: accounts with their password hashes, session
// tokens (their hashes only) with expiry, each account's profile, achievements and leaderboard
// scores. The account service calls only this, so its rules are the same over every store. A
// call that changes something returns once the change is durable, and is all or nothing. Not
// thread-safe: the owner serialises every call. Times are seconds since 1970 from the clock the
// store is given.
class AccountStore {
  public:
    using Clock = std::function<std::int64_t()>;

    virtual ~AccountStore() = default;
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Whether the store can only be read (every change then fails).
    virtual bool readOnly() const { return false; }
    // Whether the last call could reach the database; false while a database server is down
    // (the next call tries to reach it again).
    virtual bool reachable() const { return true; }
    // Whether the last call failed on the database server; a read that fails answers as if
    // nothing were kept, and this tells the two apart.
    virtual bool lastCallFailed() const { return false; }
    std::int64_t Now() const { return m_clock(); }

    // A new account; nullopt when the name is taken (names compare without case) or the
    // database fails (`failed` set).
    virtual std::optional<std::int64_t> Create(const std::string& name,
                                               const std::string& passwordHash, bool& failed) = 0;
    // The account of `name` (compared without case); nullopt when there is none or the
    // database fails (`failed` set).
    virtual std::optional<AccountRow> Find(const std::string& name, bool& failed) = 0;
    // A new password: its hash replaces the old one, every session ends, and `token` becomes
    // the one session of the account; all or nothing.
    virtual bool ChangePassword(std::int64_t account, const std::string& passwordHash,
                                const TokenHash& token, std::int64_t expiresAt) = 0;

    // Keeps a session token's hash, valid until `expiresAt`.
    virtual bool AddSession(std::int64_t account, const TokenHash& token,
                            std::int64_t expiresAt) = 0;
    // The session of a token that is kept and not expired.
    virtual std::optional<SessionRow> FindSession(const TokenHash& token) = 0;
    // Ends every session of the account except `keep` (when given).
    virtual bool EndSessions(std::int64_t account, const std::optional<TokenHash>& keep) = 0;

    // Every stored key of the account's profile, in key order.
    virtual std::vector<protocol::ProfileEntry> Profile(std::int64_t account) = 0;
    // Applies one write (the caller has checked key and type): a set, or an addition to a
    // counter; raising the peak coin when the merged coins pass it. Returns the entries it
    // changed, the written key first, each with its new sequence number; empty on failure.
    // A write numbered `op` (> 0) by `device` that was applied before changes nothing: the
    // answer is the key's stored entry alone and `repeated` is set. With `range`, an addition
    // whose total would leave it changes nothing: the answer is empty and `outOfRange` set.
    virtual std::vector<protocol::ProfileEntry> Write(std::int64_t account, const std::string& key,
                                                      bool add, const protocol::ProfileValue& value,
                                                      const std::string& device = "",
                                                      std::int64_t op = 0, bool* repeated = nullptr,
                                                      const TotalRange* range = nullptr,
                                                      bool* outOfRange = nullptr) = 0;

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
    // Settles server-run match `matchId` for the account: "COIN" grows by the pay (the peak
    // coin follows it), "EXPERIENCE" by the experience, "WON" or "LOST" by one, and the
    // experience leaderboard records the new experience; at most once per account and match.
    // This form applies each key once through the numbered writes (a key by key settlement);
    // a store that can do it in one transaction overrides it.
    virtual SettleResult Settle(std::int64_t account, const std::string& matchId,
                                const MatchPayout& payout);

    // Unlocks an achievement once, keeping the first time; `first` tells whether this call did.
    virtual std::optional<protocol::AchievementEntry> Unlock(std::int64_t account,
                                                             const std::string& id,
                                                             bool& first) = 0;
    virtual std::int64_t AchievementCount(std::int64_t account) = 0;
    virtual std::vector<protocol::AchievementEntry> Achievements(std::int64_t account) = 0;

    // Keeps the account's best score of the day; returns its all-time best.
    virtual std::optional<std::int64_t> ReportScore(const std::string& leaderboard,
                                                    std::int64_t account, std::int64_t score) = 0;
    // The best `top` accounts of the scope (equal scores share a rank and are listed by account
    // name without case) and the account's own row.
    virtual protocol::LeaderboardPage Leaderboard(const std::string& leaderboard,
                                                  protocol::LeaderboardScope scope, int top,
                                                  std::int64_t account) = 0;

  protected:
    explicit AccountStore(Clock clock) : m_clock(std::move(clock)) {}
    // First and last day of a scope, in days since 1970 (weeks start on Monday).
    std::pair<std::int64_t, std::int64_t> Days(protocol::LeaderboardScope scope) const;

  private:
    Clock m_clock;
};

// The profile every new account starts with, in the order its sequence numbers are given.
std::vector<std::pair<std::string, protocol::ProfileValue>> StartingProfile(
    const std::string& name);

// A token's hash as both stores keep it: lower-case hex, two digits a byte.
std::string TokenHashHex(const TokenHash& hash);
// Whether a profile key's value is stored as a number or as text. Keys are checked before
// they reach a store (an unknown key asserts in debug builds and is kept as text).
protocol::ProfileKind StoredKind(const std::string& key);

// Whether `location` names a PostgreSQL database (a postgresql:// or postgres:// URI) rather
// than a SQLite file.
bool IsPostgresLocation(const std::string& location);
// `location` fit for a log line: the password of a connection URI (user:password@ or a
// password= parameter) replaced by "***".
std::string RedactedLocation(const std::string& location);

// What a store over a database server tells its owner: its failures, as they happen.
struct StoreHooks {
    std::function<void(const std::string&)> log;  // a line (never a password)
    std::function<void()> error;                  // one failed call or connection attempt
};

// Opens the store at `location`: a PostgreSQL URI, or else the path of a SQLite file; nullptr,
// with `error` (which never holds a password), when it cannot be used.
std::unique_ptr<AccountStore> OpenAccountStore(const std::string& location,
                                               AccountStore::Clock clock, std::string& error,
                                               StoreHooks hooks = {});

}  // namespace fs::server::accounts
