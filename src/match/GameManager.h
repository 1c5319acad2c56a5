#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cards/CardEvents.h"
#include "platform/engine/Component.h"
#include "rules/BotLevel.h"
#include "rules/Card.h"
#include "rules/GameMode.h"
#include "rules/MatchDriver.h"
#include "rules/MatchSettlement.h"
#include "rules/MatchState.h"
#include "seats/SeatHooks.h"

namespace fs {

class Player;
class SceneObject;

// The match controller of this device: game mode, entrance fee, speed and seat order.
//
// Offline the table is a view of a deciding MatchDriver (GameManagerTimeline.cpp): the driver
// deals, plays the bots and owns every wait of a hand; Update advances it by the frame's game
// time (its clock is the scene's game time, which already carries the time scale, and its waits
// are at the game speed) and the table animates each
// event it emits: dealt (the deal animation, after the scoreboard from the second hand on),
// seat ready (the mark; a bot's arrangement), turn of (the person's play button or automatic
// play), set played (the cards move), trick taken (the winner's pile and the arrow), the end of
// the trick's display, hand over (the scoreboard) and match over (the finish panel). The
// person's arrange, ready, play and leave go to the driver as commands; a refused one changes
// nothing and its message shows on the table. The driver waits for the view's frames, never
// the other way round: a step due within a frame is taken at that frame's time and shown in it,
// and the waits it starts count from there, as the table's own timed sequences counted from the
// frame they resumed in. So the table never falls behind the driver: a frame longer than a wait
// stretches the timeline by at most that frame instead of skipping what the player should see,
// and steps due in the same frame (two bots readying) are shown one after the other, what an
// earlier one shows brought to its end before the next (the trick is cleared before the next
// turn; the deal animation puts every card that is due into the hand in the frame it is due). At
// the game's pace the two agree, because the driver's waits are the table's own numbers.
// A wake-up sequence is kept at the driver's next due time, so a headless run that jumps from
// wake-up to wake-up lands on every step.
//
// Online the room's master runs the same view of a deciding driver (GameManagerRoom.cpp): it
// holds each deal until the room's start comes back, plays the bots at the room's pace and
// times the members; each event is also sent to the room as its call, and the members' readies
// and sets come in as commands. The other devices follow the master's calls (CalculateSimulate,
// SetFinishGame) with a driver that does not decide. The table's manager and the seats report
// to it through CardEvents and SeatEvents.
class GameManager : public Behaviour, public CardEvents, public SeatEvents {
  public:
    static GameManager* m_instance;

    SceneObject* m_playerTable = nullptr;
    SceneObject* m_playerUpTable = nullptr;
    SceneObject* m_playerLeftTable = nullptr;
    SceneObject* m_playerRightTable = nullptr;
    GameMode m_gameMode = GameMode::Menu;
    bool m_autoMode = false;
    int m_entenceFee = 0;
    bool m_isPlayed = false;
    float m_gameSpeed = 1;
    int m_gameCount = 0;
    // The match: every deal, arrangement and set of the table is given to the driver as a
    // command, and the trick winner, the hand end, the totals, the ranking and the settlement
    // come from it alone. Offline and on a room's master it decides; on the other devices of a
    // room it follows the master's calls.
    MatchDriver m_driver{FollowerConfig(), nullptr};
    bool m_loopStarted = false;  // the hand loop of the current deal has started
    bool m_sheetsOpen = false;   // the first reset of this table has opened the score sheets

    // --- starting ---
    // Offline match: three bots, the fee, the stake, the first deal.
    void StartOfflineGame();
    // A new random deal with its animations and the ready panel 5 s later.
    void StartOffline();
    // Online: a room's hand starts on this device (the cards are already dealt).
    void StartOnlineGame();
    // The room's master: its match's hand starts (the first time, the match itself).
    void StartRoomHand();
    // The room's master: a member's ready and set, given to the match; a refusal changes
    // nothing and is returned.
    Result<> RoomReady(const Player* seat);
    Result<> RoomSet(const Player* seat, const CardList& cards);
    // The room's master: the seat's person left; the match's bot plays it from now on.
    void RoomLeft(const Player* seat);
    void StartOnline();
    Routine AddPlayers();

    // --- the hand ---
    // All four seats are ready: logs "Baslat" (once a deal).
    void StartGame() override;
    // The local seat plays its next set (play button, automatic play, turn timer).
    void PlayPlayer() override;
    // The set value of the card objects under `parent`, in their order (0 unless 3 or 4).
    static int CalculateScore(const SceneObject* parent);
    // On a device that follows the room: the trick the master valued is taken here.
    void CalculateSimulate();
    Routine IArrowSimulate();
    // Online: the match end announced by the master client.
    void SetFinishGame();
    // Toggles automatic play; returns the new state.
    bool ChangeAutoMode();
    // Online turn timer of the local seat: 15 steps of 1 s, then the set is played for it.
    Routine ITimerForMulti();
    // Starts ITimerForMulti.
    void StartTurnTimer() override;
    bool IsOfflineMatch() const override { return m_gameMode == GameMode::Offline; }
    bool IsOnlineMatch() const override { return m_gameMode == GameMode::Online; }
    bool IsAutoMode() const override { return m_autoMode; }
    bool DrivesTable() const override { return m_driver.Config().decides; }
    // The person leaves the table: the driver's bot plays the seat from now on.
    void LeaveMatch();

    // --- online (GameManagerOnline.cpp): the master's decisions go to the other devices; each
    // does nothing outside the Online mode ---
    // The next hand online: the master deals and sends it.
    void NextOnlineHand();
    // Online, on a member's device: the master played the local seat's turn (its turn time ran
    // out there). The turn is over here too: its timer stops without playing, its button closes.
    void CloseLocalTurn();
    // Online in a room whose server settles: the finish panel shows the server's settlement.
    bool LeaveSettlementToServer();
    // Online: tells the room that the model's match is over (FinishMatch).
    void TellMatchFinished();
    // The seat object at a seat of the model as the room's master sees it (its arrival order:
    // the master, then its right, top and left); nullptr outside the Online mode, on the master
    // and before this device is seated, where this device's own view is the model's.
    Player* MasterViewAt(Seat seat) const;

    // The arrow angle pointing at a seat: local 0, top 180, left -90, right 90.
    int ArrowAngleFor(const Player* seat) const;

    // --- the match model ---
    // The model's seats are those of the dealing device: offline and on the room's master this
    // device's own, on the other devices of a room the master's. So the trick and ranking tie
    // orders of the model break ties alike on every device of a room.
    // The seat object at a seat of the model, and back (nullopt for an object that is none).
    Player* PlayerAt(Seat seat) const;
    std::optional<Seat> SeatOf(const Player* player) const;
    // The seat object at a seat as this device shows it (local is this device's own), and back.
    static Player* OwnPlayerAt(Seat seat);
    static std::optional<Seat> OwnSeatOf(const Player* player);
    // The match as the rules hold it.
    const MatchState& Model() const { return m_driver.State(); }
    // The match whose figures (totals, hand points) the table shows: the model's, or, while a
    // seat taken back after a restart sits a hand out, the match the server's state tells.
    const MatchState& ShownModel() const;
    // The seats by total, highest first (the driver's ranking).
    std::vector<Player*> Ranking() const;
    // The seat's match total as the table shows it: online, once the match is settled, the
    // local seat's is the experience it counted for. 0 for an object that is no seat.
    int TotalOf(const Player* seat) const;
    // The seat's points of closed hand `hand` (1-based), and of the hand being played.
    int HandPointsOf(const Player* seat, int hand) const;
    int PointsThisHandOf(const Player* seat) const;
    // The seat that took the last trick (valid once a trick was taken).
    Seat LastTrickWinner() const { return m_trickWinner; }
    // The local seat's settlement of the finished match, once settled.
    const std::optional<Settlement>& Settled() const { return m_settled; }
    // A new match: the driver starts from nothing.
    void ResetMatch();
    // The match taken up where `from` stands between two hands or at its end.
    void TakeUpMatch(const MatchState& from);
    // The table of a hand this device can no longer follow (it lost what happened meanwhile),
    // cleared for the next deal: its pending steps stop, the cards held and those of an
    // unfinished trick leave the table, the won piles take what they won, and the match starts
    // from nothing until TakeUpMatch.
    void ClearTable();
    // The table's steps, reported by the dealer and the seats as they happen.
    void OnDeal(const std::vector<CardList>& hands) override;  // local, right, top, left
    void OnArranged(const Player* seat, const CardList& order) override;
    void OnPlayed(const Player* seat, const CardList& cards) override;
    // A set played on another device, given to the driver before its cards move: a refusal is
    // returned (and the match stays as it was).
    Result<> OnRemotePlayed(const Player* seat, const CardList& cards);
    // Whether the driver would take that set now (tried on a copy; nothing changes).
    Result<> CheckRemotePlayed(const Player* seat, const CardList& cards) const;
    void OnHandClosed() override;

  protected:
    void Awake() override;
    void Start() override;
    void Update(float deltaTime) override;
    void OnDestroy() override;

  private:
    // --- the offline table as a view of its driver (GameManagerTimeline.cpp) ---
    // A deciding driver for an offline match against bots of `level`, started now: the first
    // hand is dealt at once.
    void DriveOfflineMatch(BotLevel level);
    // Makes a fresh deciding driver of `config` this table's, its clock starting at the scene's
    // time, with nothing of it shown yet.
    void BeginDriving(const DriverConfig& config);
    // Runs the driver up to the scene's time, showing each step's events as it goes.
    void CatchUpDriver();
    // Shows the driver's events not shown yet, in order; a command given while showing one (the
    // person's automatic play) has its events shown right after it.
    void ShowEvents();
    void ShowEvent(const MatchEvent& e);
    // A command of the person given to the driver: a refusal is shown on the table.
    void Command(const Result<>& step);
    // The deal in the driver, laid out: card objects, the deal animation, the ready panel.
    void LayOutDeal();
    void ShowReady(Seat seat);
    void ShowTurn(Seat seat);
    void ShowPlayed(const MatchEvent& e);
    void ShowTrick(Seat winner);
    void ClearTrick();
    void ShowHandOver();
    // The deal in the driver onto the table (card objects), without its animation.
    void PlaceDeal();
    // --- the room's master as a view of its driver (GameManagerRoom.cpp) ---
    // Whether this device runs its room's match (the master of an online room).
    bool RunsRoomMatch() const;
    // A deciding driver for the room's match, from the hand dealt when the room was made.
    void DriveRoomMatch();
    // Shows a step's events and tells the room of them; a refused step changes nothing (a
    // refused step of the master's own is a fault, logged).
    Result<> RoomCommand(const Result<>& step, bool fromMember);
    void RelayEvent(const MatchEvent& e);
    bool m_fromMember = false;  // the events being shown come from a member's call
    // Keeps the wake-up sequence at the driver's next due time.
    void ArmWake();
    Routine WakeAfter(double seconds);

    std::size_t m_eventsShown = 0;
    int m_showing = 0;  // the depth of ShowEvents calls in progress
    bool m_trickShown = false;
    RoutineId m_wake;
    double m_wakeDue = MatchDriver::kNever;

    // Steps 1-5 of the valuing: the winner takes the trick. Returns the winner.
    Player* TakeTrick();
    // The driver of a table: it follows the commands of the table's seats.
    static DriverConfig FollowerConfig();
    // The table place of a seat.
    SceneObject* TablePlace(Seat seat) const;
    // A step of the table given to the driver. The table only takes steps the rules allow, so a
    // refusal is a fault of the table: it is logged (and stops a debug build).
    void Step(const Result<>& step);
    // Reads what the driver did (the trick winner) and clears its events.
    void TakeEvents();
    // Settles the finished match for the local seat and shows the finish panel.
    void FinishMatch();

    Seat m_trickWinner = Seat::Local;
    std::optional<Settlement> m_settled;
};

}  // namespace fs
