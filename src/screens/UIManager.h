#pragma once

#include "platform/engine/Component.h"

namespace fs {

class Player;
class SceneObject;

// The screen shell. This first form holds what the table and seats reach for: the coin pile,
// the seat profile refresh and the play button; the panels and menus build on it.
class UIManager : public Behaviour {
  public:
    static UIManager* m_instance;

    SceneObject* m_coinInTable = nullptr;

    // Refreshes the four seat profiles on the table.
    void SetPlayerInfo();
    // Gives the local seat the profile's name and avatar (offline, when its deal ends).
    void ApplyLocalPlayerInfo(Player& player);
    // Makes the play button interactable for the local seat's turn.
    void ActivePlayButton();

    int playerInfoRefreshes() const { return m_playerInfoRefreshes; }
    bool playButtonActive() const { return m_playButtonActive; }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    int m_playerInfoRefreshes = 0;
    bool m_playButtonActive = false;
};

}  // namespace fs
