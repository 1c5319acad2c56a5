#pragma once

#include <string>
#include <vector>

#include "platform/engine/Registered.h"
#include "rules/GameMode.h"
#include "rules/MatchSettlement.h"

namespace fs {

class MatchState;
class Player;
struct MatchEvent;

// The match controller's interfaces to the folders above it (the profile, the screens, the online
// room), each implemented up there, so that nothing in match includes a higher folder.

// The profile as a match on this device uses it (CloudService implements it and registers
// itself). With none registered (a table without a profile) no fee is taken and the match keeps
// the speed it has.
class MatchLedger : public Registered<MatchLedger> {
  public:
    // Takes the entrance fee from the profile's coins, with the match's entry in the profile's
    // match journal.
    virtual void TakeEntranceFee(int entranceFee) = 0;
    // The seconds a match waits between its steps, as the player set them.
    virtual double GameSpeed() const = 0;
    // Records the local seat's settlement of a finished match (coins, won or lost, experience,
    // the leaderboard, the achievements). True when its coins were paid.
    virtual bool Settle(const Settlement& settlement, GameMode mode, int entranceFee) = 0;

  protected:
    ~MatchLedger() = default;
};

// What the match shows on the table screen (UIManager implements it and registers itself).
class MatchView : public Registered<MatchView> {
  public:
    virtual void EnableReadyGamePanel() = 0;
    // The trick's arrow pointing at the winner (angle as ArrowAngleFor), or hidden.
    virtual void ArrowActive(int winnedArrowAngle, bool activate) = 0;
    virtual void ScoreboardActive() = 0;
    virtual void CloseScoreboardButton() = 0;
    virtual void NextRoundButton() = 0;
    // The local seat's set is played for it (the turn timer ran out).
    virtual void PlayButton() = 0;
    // The online turn timer ring of the local seat (0 to 1).
    virtual void SetTurnTimerFill(float fill) = 0;
    // Online, the room's master readied the local seat for the player (its ready time ran out
    // there): the ready panel closes as the player's own Ready closes it.
    virtual void CloseReadyPanel() = 0;
    // Online, the room's master played the local seat's turn for the player: the play button
    // and the turn timer ring close.
    virtual void ClosePlayButton() = 0;
    // The finish panel's ranking (the seats by total, highest first) and the local seat's
    // settlement, as the match settled it.
    virtual void SetFinishPanel(const std::vector<Player*>& players,
                                const Settlement& settlement) = 0;
    // Shows the finish panel, with its sound.
    virtual void ShowFinishPanel() = 0;
    // The coin-change notice: the signed amount and its sound.
    virtual void NewNotification(int coinChange) = 0;
    virtual void StartCoinAnimation() = 0;
    virtual void CloseWaitingPlayers() = 0;
    // Each seat takes the nickname and avatar its profile widgets on the table show.
    virtual void CopySeatInfoFromWidgets() = 0;
    // A line over the table (why the player's last command was refused); "" hides it.
    virtual void SetTableNotice(const std::string& text) = 0;

  protected:
    ~MatchView() = default;
};

// What the match sounds (AudioManager implements it and registers itself).
class MatchSounds : public Registered<MatchSounds> {
  public:
    // The local seat took a trick.
    virtual void StartWinAudio() = 0;

  protected:
    ~MatchSounds() = default;
};

// The online room as the match controller uses it (NetManager implements it and registers
// itself): the master's decisions sent to the other devices, and the seating of the room.
class MatchNet : public Registered<MatchNet> {
  public:
    // Master, between hands: sends the hand its match dealt (laid out on the table) to the
    // members, each its own, then the next hand's seats and its start.
    virtual void DistributeCardsAgain() = 0;
    // Master: tells the room of a step of its match as the step's call. `fromMember`: the step
    // is a member's own call the master took (a ready, which told the room already; a set,
    // which the master sends on).
    virtual void RelayStep(const MatchEvent& e, bool fromMember) = 0;
    virtual bool IsMaster() const = 0;
    // This device's arrival number in the room (1 for the master; 0 outside a room).
    virtual int MyArrival() const = 0;
    // The seat of arrival `arrival` on this device.
    virtual Player* SeatOfArrival(int arrival) const = 0;
    // In a room whose server settles the match for this account: the finish panel shows the
    // server's settlement (now, or when it comes) and true is returned; this device records
    // nothing. False elsewhere.
    virtual bool LeaveSettlementToServer() = 0;
    // The match is over on this device: its model has closed the last hand (the finish panel
    // is being set). May come more than once for one match.
    virtual void MatchFinished() = 0;
    // Online, a seat taken back after a restart sits out the hand under way: the match as the
    // server's state tells it (every seat's totals, this hand's sets so far), whose figures the
    // table shows until the next deal. nullptr otherwise.
    virtual const MatchState* SatOutMatch() const { return nullptr; }

  protected:
    ~MatchNet() = default;
};

}  // namespace fs
