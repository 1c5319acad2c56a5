#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/accounts/AccountStore.h"

namespace fs::server::accounts {

// The accounts in a PostgreSQL database (libpqxx), with the same behaviour as the SQLite file:
// a change returns once the server has committed it. Several servers may share one database:
// each change of an account locks the account's row first, so additions from different nodes
// all count. A lost connection fails the call it breaks (nothing half-applied) and the next
// call connects again; a call that finds the connection broken before it changed anything is
// tried once more on a new connection.
class PostgresAccountStore final : public AccountStore {
  public:
    // Connects to `uri` (postgresql://USER@HOST:PORT/DB; a connect_timeout of 5 s unless it
    // names one) and makes the tables when missing; nullptr, with `error`, when it cannot.
    static std::unique_ptr<PostgresAccountStore> Open(const std::string& uri, Clock clock,
                                                      std::string& error, StoreHooks hooks = {});
    ~PostgresAccountStore() override;

    bool reachable() const override { return m_reachable; }
    bool lastCallFailed() const override { return m_lastFailed; }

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
    PostgresAccountStore(std::string uri, Clock clock, StoreHooks hooks);
    // Connects when there is no open connection; false (counted and logged) when it cannot.
    bool Connect(std::string* error = nullptr);
    // Runs `body` in one transaction, committing when it returns true (a `read` runs its
    // statements on their own, without a transaction); false when the database failed (every
    // failure counted, the first of an outage logged).
    struct Tx;  // the open transaction of one call
    bool Transact(const std::function<bool(Tx&)>& body, bool read = false);
    void Failed(const std::string& why, bool connectionLost);

    std::string m_uri;
    StoreHooks m_hooks;
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    bool m_reachable = true;
    bool m_lastFailed = false;
};

}  // namespace fs::server::accounts
