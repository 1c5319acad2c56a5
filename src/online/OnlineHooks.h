#pragma once

#include <string>
#include <vector>

#include "platform/engine/Registered.h"
#include "platform/services/Multiplayer.h"

namespace fs {

// The online room's interfaces to the screens above it, implemented up there, so that nothing
// in online includes a higher folder. What the match shows too (the coin notice, closing the
// scoreboard) goes through the match's MatchView.

// What the room shows (UIManager implements it and registers itself).
class RoomView : public Registered<RoomView> {
  public:
    // The custom rooms the server lists.
    virtual void SetCustomRooms(const std::vector<RoomListEntry>& rooms) = 0;
    // A create or join failed, for the reason in `message`.
    virtual void RoomFailed(const std::string& message) = 0;
    // The room is entered: its name on the table and the waiting overlay.
    virtual void SetMultiplayerRoomName(const std::string& roomName) = 0;
    virtual void OpenWaitingPlayers() = 0;
    // The fill-with-bots button of a custom room's master.
    virtual void SetFill(bool shown) = 0;
    // The online match ended early, for the reason in `message`: back to the menu.
    virtual void OnlineEnded(const std::string& message) = 0;
    // An invitation to a room.
    virtual void NewInvite(const std::string& entranceFee, const std::string& roomName) = 0;
    virtual void ScoreboardButton() = 0;
    // The main menu's "Back to your match", shown while a seat of an unfinished match is kept.
    virtual void SetBackToMatch(bool shown) = 0;
    // A line over the table ("Reconnecting…", a failed check of the deal); "" hides it.
    virtual void SetTableNotice(const std::string& text) = 0;
    // The server settled the match for this account with `pay` coins: shown on the finish panel.
    virtual void ShowServerSettlement(int pay) = 0;

  protected:
    ~RoomView() = default;
};

// What the room sounds (AudioManager implements it and registers itself).
class RoomSounds : public Registered<RoomSounds> {
  public:
    // An emoji came from another seat.
    virtual void StartEmojiAudio() = 0;

  protected:
    ~RoomSounds() = default;
};

}  // namespace fs
