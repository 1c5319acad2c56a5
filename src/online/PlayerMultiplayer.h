#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "rules/Card.h"
#include "seats/SeatHooks.h"

namespace fs {

class Player;

// A seat's network identity online (its user id) and the relay between the seat and the remote
// calls: the seat's own ready, turn, played set and emoji go out through NetManager under that
// id; the calls of the other devices come back in through the operations below. Offline no
// seat carries one. The seat sends through it as its SeatRelay.
class PlayerMultiplayer : public Behaviour, public SeatRelay {
  public:
    Player* m_player = nullptr;
    std::string m_userID;

    // --- outgoing ---
    void Ready() override;
    void PlayCard(const CardList& playedCrads) override;
    void SendEmoji(int emojiID) override;
    const std::string& UserID() const override { return m_userID; }

    // --- incoming ---
    void SetReady();
    void SetActivatePlay();
    // Moves the cards to the table, only on a device that mirrors the seat (the device that
    // plays it has moved them already).
    void SetPlayCard(const std::vector<Card>& cards);
    void SetPlayerInfo(const std::string& userID, const std::string& nickname,
                       const std::string& avatar);
    void SetEmoji(int emojiID);

    // Appends 16 random characters of a-z0-9 to the user id and returns it.
    std::string GetBotUserID();

  protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace fs
