#pragma once

#include <string>

#include "platform/engine/Registered.h"
#include "platform/engine/Result.h"
#include "rules/Card.h"

namespace fs {

class Player;
class SceneObject;

// The seats' interfaces to the folders above them (the match, the screens, the online relay),
// each implemented up there, so that nothing in seats includes a higher folder.

// What the seats report to the match controller above them and ask of it. The match
// controller (GameManager) implements it and registers itself; with none registered a seat's
// reports go nowhere and its questions read false.
class SeatEvents : public Registered<SeatEvents> {
  public:
    // The seat's arrangement as it declares ready, in playing order.
    virtual void OnArranged(const Player* seat, const CardList& order) = 0;
    // The seat has played `cards` onto the table.
    virtual void OnPlayed(const Player* seat, const CardList& cards) = 0;
    // The local seat plays its next set (automatic play).
    virtual void PlayPlayer() = 0;
    // Starts the local seat's turn timer of an online match.
    virtual void StartTurnTimer() = 0;
    virtual bool IsOfflineMatch() const = 0;
    virtual bool IsOnlineMatch() const = 0;
    virtual bool IsAutoMode() const = 0;
    // Whether the match decides for the table (offline): the bots' decisions and the timeline
    // are the match's, so a seat only shows them and reports its person's commands.
    virtual bool DrivesTable() const = 0;

  protected:
    ~SeatEvents() = default;
};

// What the seats show and sound through the screens above them: the table screen
// (UIManager) and the sound (AudioManager) implement these and register themselves.
class SeatView : public Registered<SeatView> {
  public:
    // A seat's nickname or avatar changed.
    virtual void SetPlayerInfo() = 0;
    // The local seat has the turn: the play button shows.
    virtual void ActivePlayButton() = 0;
    // The pile of the table's coins (its first child is the coin template); nullptr when none.
    virtual SceneObject* CoinPile() const = 0;

  protected:
    ~SeatView() = default;
};

class SeatSounds : public Registered<SeatSounds> {
  public:
    // A card entered a hand in the deal animation.
    virtual void StartShuffleAudio() = 0;
    // A set went onto the table.
    virtual void StartSlideAudio() = 0;

  protected:
    ~SeatSounds() = default;
};

// A seat's relay to the other devices of an online room (PlayerMultiplayer implements it).
// Offline no seat carries one, so a seat asks GetComponent<SeatRelay>() whether it is networked.
class SeatRelay {
  public:
    // The seat's own ready, turn, played set and emoji go out to the room.
    virtual void Ready() = 0;
    virtual void PlayCard(const CardList& playedCrads) = 0;
    virtual void SendEmoji(int emojiID) = 0;
    // The seat's user id in the room ("" until it has one).
    virtual const std::string& UserID() const = 0;

  protected:
    ~SeatRelay() = default;
};

}  // namespace fs
