#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/remote/AccountClient.h"
#include "platform/services/GameServices.h"

namespace fs {

// The game services of an account on the account service: the account name as alias,
// achievements unlocked on the server (at 100 %), scores reported to its leaderboards. The
// screens have no window here: they read the server's data, log it, and close (a window shows
// the data it fetches, see ServerServicePanels). Friends are an empty list. Authenticate
// succeeds when the connection's owner has signed it in.
class RemoteGameServices : public GameServices {
  public:
    explicit RemoteGameServices(AccountClient& client) : m_client(client) {}

    // Told by the connection's owner.
    void SetSignedIn(const std::string& account) { m_account = account; }
    void SetSignedOut() {
        m_account.clear();
        m_unlocked.clear();
        m_best.clear();
    }

    bool IsAvailable() const override { return true; }
    bool IsAuthenticated() const override { return !m_account.empty(); }
    void Authenticate(Done done) override;
    std::string LocalPlayerAlias() const override { return m_account; }
    void LoadFriends(FriendsDone done) override;
    void ReportProgress(const std::string& achievementId, double percent, Done done) override;
    void ReportScore(const std::string& leaderboardId, std::int64_t score, Done done) override;
    void ShowAchievements(Closed closed) override;
    void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                         Closed closed) override;

    // The server's data behind the screens, handed to `done` on the main thread: the account's
    // unlocked achievements, or one page of a leaderboard (the top `count` and the account's
    // own row); absent, with the reason, when the server cannot say.
    using AchievementsDone =
        std::function<void(const std::optional<std::vector<protocol::AchievementEntry>>& list,
                           const ErrorText& error)>;
    using LeaderboardDone = std::function<void(const std::optional<protocol::LeaderboardPage>& page,
                                               const ErrorText& error)>;
    void FetchAchievements(AchievementsDone done);
    void FetchLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope, int count,
                          LeaderboardDone done);

  private:
    AccountClient& m_client;
    std::string m_account;
    // What the server is known to hold, so a report it holds already costs no message.
    std::set<std::string> m_unlocked;
    std::map<std::string, std::int64_t> m_best;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace fs
