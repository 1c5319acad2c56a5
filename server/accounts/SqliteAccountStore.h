#pragma once

#include <memory>
#include <string>

#include "server/accounts/AccountStore.h"

struct sqlite3;

namespace fs::server::accounts {

// The accounts in one SQLite database file (WAL, synchronous FULL: a call that changes
// something returns once the change is on disk).
class SqliteAccountStore final : public AccountStore {
  public:
    // Opens or creates the database at `path`; nullptr, with `error`, when it cannot be used:
    // a file that is not a sound accounts database (it fails SQLite's quick check or lacks a
    // table) is never opened for use. A file that can only be read is opened read-only
    // (`readOnly()`); every change then fails.
    static std::unique_ptr<SqliteAccountStore> Open(const std::string& path, Clock clock,
                                                    std::string& error);
    ~SqliteAccountStore() override;

    bool readOnly() const override { return m_readOnly; }

    std::optional<std::int64_t> Create(const std::string& name, const std::string& passwordHash,
                                       bool& failed) override;
    std::optional<AccountRow> Find(const std::string& name, bool& failed) override;
    bool ChangePassword(std::int64_t account, const std::string& passwordHash,
                        const TokenHash& token, std::int64_t expiresAt) override;
    bool AddSession(std::int64_t account, const TokenHash& token, std::int64_t expiresAt) override;
    std::optional<SessionRow> FindSession(const TokenHash& token) override;
    bool EndSessions(std::int64_t account, const std::optional<TokenHash>& keep) override;
    std::vector<protocol::ProfileEntry> Profile(std::int64_t account) override;
    std::vector<protocol::ProfileEntry> Write(std::int64_t account, const std::string& key,
                                              bool add, const protocol::ProfileValue& value,
                                              const std::string& device, std::int64_t op,
                                              bool* repeated, const TotalRange* range,
                                              bool* outOfRange) override;
    std::optional<protocol::AchievementEntry> Unlock(std::int64_t account, const std::string& id,
                                                     bool& first) override;
    std::int64_t AchievementCount(std::int64_t account) override;
    std::vector<protocol::AchievementEntry> Achievements(std::int64_t account) override;
    std::optional<std::int64_t> ReportScore(const std::string& leaderboard, std::int64_t account,
                                            std::int64_t score) override;
    protocol::LeaderboardPage Leaderboard(const std::string& leaderboard,
                                          protocol::LeaderboardScope scope, int top,
                                          std::int64_t account) override;

  private:
    SqliteAccountStore(sqlite3* db, Clock clock, bool readOnly);
    std::optional<protocol::ProfileValue> Stored(std::int64_t account, const std::string& key);
    // The settlement in one transaction (AccountSettle.cpp).
    SettleResult Settle(std::int64_t account, const std::string& matchId,
                        const MatchPayout& payout) override;
    bool Put(std::int64_t account, const std::string& key, const protocol::ProfileValue& value,
             std::int64_t seq);

    sqlite3* m_db;
    bool m_readOnly;
};

}  // namespace fs::server::accounts
