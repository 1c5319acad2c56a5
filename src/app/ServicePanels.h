#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ForwardingGameServices.h"
#include "app/OwnedOverlay.h"
#include "platform/local/LocalGameServices.h"

namespace fs {

class Scene;
class SceneObject;

// The local game services with their screens as panels of the game: the achievements list
// with the unlocked ones marked, and the leaderboard with the player's row highlighted. Every
// other call goes straight to the local services. A screen's completion runs when its close
// button is pressed. The panels can show another source's data too (ServerServicePanels).
class ServicePanels : public ForwardingGameServices {
  public:
    // One row of a leaderboard screen.
    struct RankRow {
        int rank = 0;
        std::string name;
        std::int64_t score = 0;
        bool mine = false;
    };

    ServicePanels(Scene& scene, LocalGameServices& services, std::string account)
        : ForwardingGameServices(services),
          m_scene(scene),
          m_services(services),
          m_account(std::move(account)) {}

    void ShowAchievements(Closed closed) override;
    void ShowLeaderboard(const std::string& leaderboardId, LeaderboardTimeScope scope,
                         Closed closed) override;

    // The open screen (nullptr when none), and what its close button does.
    SceneObject* openPanel() const { return m_panel; }
    void Close();

    // The screens drawn from given data, replacing any open one; `closed` runs when the player
    // closes it. `own` is the player's row when it is not among `rows`; `noOwn`, when not empty,
    // is said in its place when the player has no row at all.
    void ShowAchievementList(const std::set<std::string>& unlocked, Closed closed);
    void ShowRanking(const std::string& title, const std::vector<RankRow>& rows,
                     const std::optional<RankRow>& own, Closed closed,
                     const std::string& noOwn = std::string());
    // A screen that only says `message` (waiting for data, or why there is none).
    void ShowNotice(const std::string& name, const std::string& title, const std::string& message,
                    Closed closed);
    // Takes what the open screen runs when it is closed, so that a screen replacing it takes
    // that over instead of running it.
    Closed TakeClosed() {
        Closed closed = std::move(m_closed);
        m_closed = nullptr;
        return closed;
    }
    // A button on the open screen, at its foot left of Close.
    void AddPanelButton(const std::string& name, float x, const std::string& label,
                        std::function<void()> pressed);

  private:
    SceneObject* OpenPanel(const std::string& name, const std::string& title);
    void AddCloseButton(float y);

    Scene& m_scene;
    LocalGameServices& m_services;
    std::string m_account;
    SceneObject* m_panel = nullptr;
    int m_panelReloads = -1;
    Closed m_closed;
    OwnedOverlay m_overlay{"", [this] { Close(); }};
};

}  // namespace fs
