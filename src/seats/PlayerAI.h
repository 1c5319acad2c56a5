#pragma once

#include "platform/engine/Component.h"

namespace fs {

class Player;

// A bot: arranges its seat's hand automatically, declares ready after a short pause, and plays
// each set when the turn comes (through the seat's IPlayCard).
class PlayerAI : public Behaviour {
  public:
    Player* m_player = nullptr;
    bool m_realPlayer = false;

    // Arranges after 0.5 to 1.5 s and declares ready.
    Routine ISortCards();
    void StartAI();

  protected:
    void Awake() override;
};

}  // namespace fs
