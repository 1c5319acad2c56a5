#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Result.h"
#include "rules/BotLevel.h"
#include "rules/Card.h"
#include "rules/MatchSettlement.h"
#include "rules/MatchState.h"
#include "rules/MatchTimes.h"
#include "rules/Seat.h"
#include "rules/SetValue.h"
#include "rules/StrongArrangement.h"

namespace fs {

class Random;

// Who decides for a seat of the match.
enum class SeatControl : std::uint8_t {
    Bot,     // the bot of the match's level: ready 0.5 to 1.5 s after the hands are in, each set
             // 0.5 s after its turn
    Auto,    // a person playing with automatic arrangement and automatic play: ready when the
             // ready panel shows, each set at once
    Person,  // a person at this device: its commands come through Apply
    Remote,  // a person at another device: its commands arrive from the room
};

// What a match driver is told when it is made.
struct DriverConfig {
    GameMode mode = GameMode::Offline;
    int entranceFee = 0;
    BotLevel botLevel = BotLevel::Classic;
    int strongSamples = kStrongSamples;
    std::array<SeatControl, kSeatCount> control{SeatControl::Person, SeatControl::Bot,
                                                SeatControl::Bot, SeatControl::Bot};
    // Who the seat is (a user id, a bot's id; "" when it has none), indexed by Index(seat).
    std::array<std::string, kSeatCount> ids;
    // The game speed: the wait before every turn and before each trick is valued (seconds).
    double speed = 2;
    // The time a Person or Remote seat has to declare ready (from the ready panel) and to play
    // (from its turn); at its end the bot acts for the seat. 0: no limit (offline).
    double turnSeconds = 0;
    // Whether that time also runs for the Person seats (false where the device's own controls
    // time its person, as a room's master does with its turn ring).
    bool timesPersons = true;
    // The few seconds more a Remote seat has, for its call to arrive once its time ran out at
    // its own device.
    double remoteGraceSeconds = 0;
    // How long a bot takes for its set after its turn: drawn from the random source in
    // [botPlayMin, botPlayMax] at each of its turns when the range is wider than a point.
    double botPlayMin = kBotPlaySeconds;
    double botPlayMax = kBotPlaySeconds;
    // Whether each deal waits for StartHand before its timeline runs (no ready timer, no bot's
    // ready, no arrangement): the hands are sent out first and the hand starts on a word from
    // outside, as a room's master starts it when its start call comes back.
    bool holdsDeals = false;
    // Whether this driver decides: it deals, plays the bots and runs the turn timers (offline,
    // and the room's master). A driver that does not decide (the other devices of a room)
    // takes every deal, ready and set as a command and only applies the rules to them.
    bool decides = true;
    // Whether the bots' arrangements write the arrangement's log lines, as the table's do.
    bool logArrangements = true;
};

// What happened in the match, in the order it happened.
enum class EventKind : std::uint8_t {
    Dealt,       // a hand was dealt; `hand` is its number, `seat` its leader
    SeatReady,   // `seat` fixed its play order
    TurnOf,      // `seat` is to play the next set
    SetPlayed,   // `seat` played `cards`
    TrickTaken,  // `seat` won the trick with `cards` (`kind`, `value`; `byTieOrder` when another
                 // set of the same value lost on the trick tie order)
    HandOver,    // hand `hand` is closed; its points are in State().HandPoints(hand)
    MatchOver,   // a total reached the target: `settlement` is the local seat's
};

struct MatchEvent {
    EventKind kind = EventKind::Dealt;
    Seat seat = Seat::Local;
    int hand = 0;     // the number of the hand it belongs to (1-based)
    double time = 0;  // the driver's time when it happened
    std::array<const Card*, 4> cards{};
    std::uint8_t count = 0;
    SetKind setKind = SetKind::Indi;  // TrickTaken: the kind of the winning set
    int value = 0;                    // TrickTaken: the value of the winning set
    bool byTieOrder = false;
    Settlement settlement;  // MatchOver
    std::span<const Card* const> Cards() const { return {cards.data(), count}; }
};

// What a seat may tell the driver.
enum class CommandKind : std::uint8_t {
    Arrange,   // change the seat's play order (`cards`: exactly its cards) before it is ready
    Ready,     // fix the play order: the last arranged, else as dealt
    Play,      // play `cards` (empty: the next set of the seat's play order)
    Leave,     // the person leaves; the bot plays the seat for the rest of the match
    TakeOver,  // the bot makes the seat's pending decision now (automatic play, a timer)
};

struct Command {
    CommandKind kind = CommandKind::Ready;
    Seat seat = Seat::Local;
    CardList cards;
};

// The commands a seat may give now (bit i set: CommandKind i is legal), and for Play the size
// of the set due.
struct SeatOptions {
    unsigned mask = 0;
    int setSize = 0;
    bool Allows(CommandKind k) const { return (mask >> static_cast<unsigned>(k)) & 1u; }
};

// One match, from the first deal to the settlement, with the table's timeline and no scene.
//
// The driver owns the MatchState and everything that decides what happens next: the deals, the
// bots' decisions, the waits of a hand (the deal's 3.75 s until the hands are in, the ready
// panel at 5 s, the speed wait before every turn and before a trick is valued, a bot's 0.5 s,
// the 4 s the trick is shown, the scoreboard's 7 s) and the turn timers. It never reads a
// clock: time is given to it (Advance, RunToNextEvent). What happens is appended to Events()
// for the caller to show or relay; every command is answered with a Result and an illegal one
// changes nothing.
class MatchDriver {
  public:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    // `rng` (kept, not owned) deals every hand and draws the bots' ready delays and strong
    // seeds, in this order per hand: the deal, then for each bot seat in the trick tie order its
    // delay and (strong) its seed. nullptr: the hands come through Deal.
    MatchDriver(DriverConfig config, Random* rng);
    // A driver that takes the match up where `from` stands between two hands (its deal phase)
    // or at its end.
    MatchDriver(DriverConfig config, Random* rng, const MatchState& from);

    // --- commands ---
    Result<> Apply(const Command& command);
    Result<> Arrange(Seat seat, std::span<const Card* const> order);
    Result<> Ready(Seat seat);
    Result<> Play(Seat seat, std::span<const Card* const> cards = {});
    Result<> Leave(Seat seat);
    Result<> TakeOver(Seat seat);
    // Deals the next hand from these four hands (indexed by Index(seat)); a driver that does
    // not decide passes nullptr for each card it cannot see. Refused out of the deal phase.
    Result<> Deal(const std::array<CardList, kSeatCount>& hands);
    // Starts the timeline of the hand dealt last, held since its deal (holdsDeals): its waits
    // count from now. Refused when no dealt hand waits to start.
    Result<> StartHand();
    // Whether the hand dealt last waits for StartHand.
    bool HandHeld() const { return m_held; }
    // The same from a pack order: 13 rounds, in each a card for every seat in the play cycle.
    Result<> DealDeck(std::span<const Card* const> deck);

    // --- time ---
    // Runs the timeline `dt` seconds on; returns the number of events appended.
    std::size_t Advance(double dt);
    // Runs the timeline to its next step that appends an event; false when none is due (the
    // match is over, or it waits on a person without a timer).
    bool RunToNextEvent();
    // Runs the next timed step if it is due by `now` (or within the billionth of a second a
    // clock's rounding leaves), taking it at `now`: the waits it starts count from there, as a
    // view's timed sequence counts from the frame it resumes in. False when none is due. A view
    // that shows what changed after each step calls it until it is false.
    bool StepAt(double now);
    // Sets the driver's time before its first step, so that it keeps the clock of whoever runs
    // it (a table's scene) and its waits add up as that clock's do.
    void StartClockAt(double time);
    // The driver's time, and when its next timed step is due (kNever when none).
    double Time() const { return m_time; }
    double NextDue() const;

    // --- reading ---
    const MatchState& State() const { return m_state; }
    const DriverConfig& Config() const { return m_config; }
    const std::vector<MatchEvent>& Events() const { return m_events; }
    void ClearEvents() { m_events.clear(); }
    SeatOptions Options(Seat seat) const;
    // The seat's play order as arranged so far this hand.
    std::span<const Card* const> Order(Seat seat) const;
    // The match as `seat` may know it: its own hand, the other hands face down (their played
    // cards and piles in the open): what a rejoining seat is sent.
    MatchState SeenBy(Seat seat) const;
    bool IsOver() const { return m_state.IsOver(); }
    // Whether the trick taken last is still shown (the 4 s after TrickTaken): a view clears it
    // once this turns false, which no event marks.
    bool ShowsTrick() const { return m_stage == Stage::Shown; }
    // The local seat's settlement of a finished match (also in the MatchOver event).
    Settlement LocalSettlement() const;

  private:
    enum class Stage : std::uint8_t { Deal, Arrange, Turn, Play, Trick, Shown, Over };

    MatchEvent& Emit(EventKind kind, Seat seat);
    void Dealt();
    void Step();
    // A driver that does not decide runs the rules' own steps (the trick, the hand's end) that
    // a command from the room has overtaken.
    void CatchUp();
    bool Behind() const;
    Result<> ReadyWith(Seat seat, std::span<const Card* const> order);
    Result<> PlayCards(Seat seat, std::span<const Card* const> cards);
    CardRow<kHandSize> BotOrder(Seat seat) const;
    // When the seat's pending decision is due on its own (its bot, the automatic player or its
    // timer); kNever when it waits for a command.
    double DecisionDue(Seat seat, double from, bool ready) const;
    bool BotDecides(Seat seat) const;
    // Times every seat's ready decision of the hand from `from` (the bots' drawn delays kept).
    void TimeReadies(double from);
    // A bot's wait for its set, drawn when its pace is a range.
    double BotPlayWait();

    DriverConfig m_config;
    Random* m_rng;
    MatchState m_state;
    std::vector<MatchEvent> m_events;
    double m_time = 0;
    Stage m_stage = Stage::Deal;
    double m_due = 0;  // the stage's own next step (deal, turn, trick, end of the display)
    double m_handStart = 0;
    std::array<double, kSeatCount> m_readyDue{};
    std::array<std::uint64_t, kSeatCount> m_seeds{};
    std::array<CardRow<kHandSize>, kSeatCount> m_orders{};
    std::array<bool, kSeatCount> m_left{};
    std::array<double, kSeatCount> m_botReadyDelay{};
    bool m_held = false;        // the hand dealt last waits for StartHand
    double m_playDue = kNever;  // the seat to play decides by itself at this time
};

}  // namespace fs
