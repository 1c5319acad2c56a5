#pragma once

#include <vector>

#include "match/GameMode.h"
#include "platform/engine/Component.h"

namespace fs {

class Player;
class SceneObject;

// The match controller of this device: game mode, entrance fee, speed and seat order, and the
// hand loop. This first form holds the state the seats read and takes their plays; the loop
// itself (turns, tricks, hand and match end) builds on it.
class GameManager : public Behaviour {
  public:
    static GameManager* m_instance;

    SceneObject* m_playerTable = nullptr;
    SceneObject* m_playerUpTable = nullptr;
    SceneObject* m_playerLeftTable = nullptr;
    SceneObject* m_playerRightTable = nullptr;
    GameMode m_gameMode = GameMode::Menu;
    bool m_autoMode = false;
    std::vector<Player*> m_orderDefaultList;
    std::vector<Player*> m_orderList;
    int m_entenceFee = 0;
    bool m_isPlayed = false;
    float m_gameSpeed = 1;
    int m_gameCount = 0;

    // All four seats are ready: play starts.
    void StartGame();
    // The play button: the local seat plays its next set.
    void PlayPlayer();
    // The seat plays its next set.
    void PlayCard(Player* player);

    // How many times play was started in this scene (StartGame calls).
    int startCount() const { return m_startCount; }

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    int m_startCount = 0;
};

}  // namespace fs
