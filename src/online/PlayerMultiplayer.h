#pragma once

#include <string>

#include "cards/Card.h"
#include "platform/engine/Component.h"

namespace fs {

class Player;

// A seat's network identity online: relays the seat's ready, turn and played set to the other
// devices of the room. Offline no seat carries one. The relaying comes with online play; until
// then the seat's calls arrive here and go no further.
class PlayerMultiplayer : public Behaviour {
  public:
    Player* m_player = nullptr;
    std::string m_userID;

    void Ready() {}
    void ActivatePlay() {}
    void PlayCard(const CardList& /*played*/) {}
    void SendEmoji(int /*emojiID*/) {}

  protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace fs
