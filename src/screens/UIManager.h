#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace fs {

class Player;
class SceneObject;

// The screen shell. This first form holds what the table and seats reach for: the coin pile,
// the seat profile refresh and the play button, and a stand-in for the panels: which one is
// shown and the main menu's figures from the profile cache; the full menus build on it.
class UIManager : public Behaviour {
public:
    static UIManager* m_instance;

    // The full-screen panels; exactly one is shown at a time.
    enum class Panel { None, Login, Main };

    // Fills the menus from the profile cache and shows the main menu.
    void Initialize();
    // Shows the login panel (until the profile has loaded).
    void LoginPanel();
    // Shows the main menu.
    void MainPanel();

    Panel shownPanel() const { return m_shownPanel; }
    int initializeCount() const { return m_initializeCount; }
    // The main menu's texts as Initialize last filled them.
    const std::string& nicknameTextMain() const { return m_nicknameTextMain; }
    const std::string& coinTextMain() const { return m_coinTextMain; }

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
    void Start() override;
    void OnDestroy() override;

private:
    Panel m_shownPanel = Panel::None;
    int m_initializeCount = 0;
    std::string m_nicknameTextMain;
    std::string m_coinTextMain;
    int m_playerInfoRefreshes = 0;
    bool m_playButtonActive = false;
};

}  // namespace fs
