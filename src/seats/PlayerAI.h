#pragma once

#include "platform/engine/Component.h"
#include "rules/BotLevel.h"

namespace fs {

class Player;

// A bot's seat. On a table the match drives, the match's bot decides for it; on one it does not
// (a test table) it arranges its hand at its level and declares ready after a short pause.
// Posing as a person online, it sends an emoji now and then.
class PlayerAI : public Behaviour {
  public:
    Player* m_player = nullptr;
    bool m_realPlayer = false;
    // How the bot arranges (the match sets it from the settings offline), and for the strong
    // level the seat's place in the trick tie order.
    BotLevel m_level = kDefaultBotLevel;
    int m_tieRank = 0;

    // Names the seat: a pool name and avatar when networked, else the next CPU name.
    void SetAvatar();
    // Names the seat as a computer player: the next CPU name and the computer avatar.
    void SetBotAvatar();
    // Arranges after 0.5 to 1.5 s and declares ready. The wait and, at the strong level, the
    // seed of the decision are drawn from the game's random source when the routine starts.
    Routine ISortCards();
    void StartAI();
    // Every 30 to 119 s an emoji, while the bot poses as a person.
    Routine IBotEmijies();

  protected:
    void Awake() override;
    void Start() override;
};

}  // namespace fs
