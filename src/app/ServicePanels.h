#pragma once

#include "platform/local/LocalGameServices.h"

namespace fs {

class Scene;
class SceneObject;

// The local game services with their screens as panels of the game: the achievements list
// with the unlocked ones marked, and the leaderboard with the player's row highlighted. Every
// other call goes straight to the local services. A screen's completion runs when its close
// button is pressed.
class ServicePanels : public GameServices {
  public:
    ServicePanels(Scene& scene, LocalGameServices& services, std::string account)
        : m_scene(scene), m_services(services), m_account(std::move(account)) {}

    bool IsAvailable() const override { return m_services.IsAvailable(); }
    bool IsAuthenticated() const override { return m_services.IsAuthenticated(); }
    void Authenticate(Done done) override { m_services.Authenticate(std::move(done)); }
    std::string LocalPlayerAlias() const override { return m_services.LocalPlayerAlias(); }
    void LoadFriends(FriendsDone done) override { m_services.LoadFriends(std::move(done)); }
    void ReportProgress(const std::string& id, double percent, Done done) override {
        m_services.ReportProgress(id, percent, std::move(done));
    }
    void ReportScore(const std::string& id, std::int64_t score, Done done) override {
        m_services.ReportScore(id, score, std::move(done));
    }
    void ShowAchievements(Closed closed) override;
    void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                         Closed closed) override;

    // The open screen (nullptr when none), and what its close button does.
    SceneObject* openPanel() const { return m_panel; }
    void Close();

  private:
    SceneObject* OpenPanel(const std::string& name, const std::string& title);

    Scene& m_scene;
    LocalGameServices& m_services;
    std::string m_account;
    SceneObject* m_panel = nullptr;
    int m_panelReloads = -1;
    Closed m_closed;
};

}  // namespace fs
