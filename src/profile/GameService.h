#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/Component.h"

namespace fs {

class GameServices;

// Signs the player in to the game services when the game starts, then opens the profile store;
// reports leaderboard scores and achievement progress and opens the platform's screens. Its
// object survives scene reloads, so sign-in runs once per launch; a copy that a reload creates
// destroys its own object at once.
class GameService : public Behaviour {
  public:
    static GameService* m_instance;
    static constexpr const char* kLeaderboardId = "ExperienceLeaderboard";

    // Handed in by the scene builder before Awake.
    GameServices* m_services = nullptr;

    // Signs the local player in; on success opens the profile store.
    void Authenticate();
    // Reports `score` to "ExperienceLeaderboard".
    void ReportScoreWithGlobalID(std::int64_t score);
    // Reports progress of one achievement (the game always passes 100).
    void ReportProgressWithGlobalID(const std::string& achievementID, double reportPercent);
    // Opens the achievements screen.
    void ShowAchievementsUI();
    // Opens the "ExperienceLeaderboard" screen over all time.
    void ShowLeaderboardUI();
    // Loads the signed-in player's friends and logs them.
    void LoadFriends();

    // True for a copy made by a reload, which is on its way out.
    bool isDuplicate() const { return m_duplicate; }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    bool m_duplicate = false;
};

}  // namespace fs
