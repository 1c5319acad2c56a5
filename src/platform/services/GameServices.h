#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs {

// An error text of a platform completion: absent when the platform gave none at all.
using ErrorText = std::optional<std::string>;

// One friend of the signed-in player.
struct GameFriend {
    std::string name;
    std::string id;
};

// Time range of a leaderboard screen.
enum class LeaderboardTimeScope { Today, Week, AllTime };

// The platform's game services: sign-in, the player's alias and friends, achievements and
// leaderboards with their screens. Every completion is called on the main thread on a later
// frame than the call that started it, never inside it.
class GameServices {
  public:
    using Done = std::function<void(bool success, const ErrorText& error)>;
    using FriendsDone = std::function<void(const std::optional<std::vector<GameFriend>>& friends,
                                           const ErrorText&)>;
    using Closed = std::function<void(const ErrorText& error)>;

    virtual ~GameServices() = default;

    // Whether game services exist on this device at all.
    virtual bool IsAvailable() const = 0;
    // Whether the local player is signed in.
    virtual bool IsAuthenticated() const = 0;
    // Signs the local player in.
    virtual void Authenticate(Done done) = 0;
    // The signed-in player's alias ("" before sign-in).
    virtual std::string LocalPlayerAlias() const = 0;
    // Loads the signed-in player's friends.
    virtual void LoadFriends(FriendsDone done) = 0;
    // Reports progress (0 to 100) of one achievement by its global id.
    virtual void ReportProgress(const std::string& achievementId, double percent, Done done) = 0;
    // Reports a score to one leaderboard by its global id.
    virtual void ReportScore(const std::string& leaderboardId, std::int64_t score, Done done) = 0;
    // Shows the achievements screen; `closed` runs when it is dismissed.
    virtual void ShowAchievements(Closed closed) = 0;
    // Shows one leaderboard's screen; `closed` runs when it is dismissed.
    virtual void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                                 Closed closed) = 0;
};

}  // namespace fs
