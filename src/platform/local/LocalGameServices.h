#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/services/GameServices.h"
#include "platform/services/MainThread.h"

struct sqlite3;

namespace fs {

class SqliteStatement;

// Game services of the local accounts of this machine, kept in one SQLite database (WAL,
// synchronous FULL): the accounts and their aliases, each account's unlocked achievements with
// the time of unlocking, and every account's best score per leaderboard. The screens have no
// window here: they close at once. Friends are an empty list.
class LocalGameServices : public GameServices {
  public:
    struct Options {
        std::string path;     // the database file
        std::string account;  // the local account signed in by Authenticate
        std::string alias;    // its alias
        bool unavailable = false;
        bool signInFails = false;
    };
    struct RankEntry {
        std::string account;
        std::string alias;
        std::int64_t score = 0;
    };
    struct Unlocked {
        std::string id;
        std::int64_t unlockedAt = 0;  // seconds since 1970
    };

    LocalGameServices(Options options, PostToMain post);
    ~LocalGameServices() override;
    LocalGameServices(const LocalGameServices&) = delete;
    LocalGameServices& operator=(const LocalGameServices&) = delete;

    bool IsAvailable() const override { return !m_options.unavailable; }
    bool IsAuthenticated() const override { return m_signedIn; }
    void Authenticate(Done done) override;
    std::string LocalPlayerAlias() const override { return m_signedIn ? m_options.alias : ""; }
    void LoadFriends(FriendsDone done) override;
    // Unlocks the achievement (once, keeping the first time) when `percent` reaches 100.
    void ReportProgress(const std::string& achievementId, double percent, Done done) override;
    // Keeps the account's best score on the leaderboard.
    void ReportScore(const std::string& leaderboardId, std::int64_t score, Done done) override;
    void ShowAchievements(Closed closed) override;
    void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                         Closed closed) override;

    // Every account's score on `leaderboardId`, best first (ties by account).
    std::vector<RankEntry> Ranking(const std::string& leaderboardId) const;
    // The signed-in account's unlocked achievements, in order of unlocking.
    std::vector<Unlocked> UnlockedAchievements() const;

  private:
    bool Open(std::string* error);
    // Runs `task` on the main thread at a later frame, unless these services are gone by then;
    // the task travels inside the one posted function.
    template <typename Task>
    void Later(Task task);

    Options m_options;
    PostToMain m_post;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    sqlite3* m_db = nullptr;
    // The score's upsert, prepared once: every match reports a score.
    std::unique_ptr<SqliteStatement> m_scoreUpsert;
    bool m_signedIn = false;
    std::set<std::string> m_unlocked;            // ids already kept
    std::map<std::string, std::int64_t> m_best;  // leaderboard -> best score kept
};

}  // namespace fs
