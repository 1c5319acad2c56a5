/*
 * Runs one match as a state machine on top of MatchState. Commands and timed steps meet in the
 * same functions, which change the state, append an event and set the next stage with its due
 * time. A hand goes from Deal to Arrange, then through Turn and Play for each set, then Trick and
 * Shown, and from there to the next Turn, the next Deal or Over. Advance, RunToNextEvent and
 * StepAt differ in how they move m_time before they call Step. A driver that does not decide gets
 * its deals and decisions as commands and first catches up on the steps they have overtaken.
 */
#include "rules/MatchDriver.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardContent.h"
#include "rules/Deal.h"
#include "rules/MatchTimes.h"

namespace fs {

namespace {

// Addresses of the records in CardContent::Pack(), in pack order. Both arrays are static, so the
// pointers dealt from here stay valid.
const std::array<const Card*, 52>& PackRecords() {
    static const std::array<const Card*, 52> pack = [] {
        std::array<const Card*, 52> cards;
        for (std::size_t i = 0; i < cards.size(); ++i)
            cards[i] = &CardContent::Pack()[i];
        return cards;
    }();
    return pack;
}

std::string Name(Seat seat) {
    return std::string(SeatName(seat));
}

}  // namespace

MatchDriver::MatchDriver(DriverConfig config, Random* rng)
    : m_config(std::move(config)), m_rng(rng) {
    // Room for the events of a few steps, as a caller that takes them step by step needs; the
    // list grows for one that lets them pile up. (A small first block is also one the allocator
    // hands out without tidying its free lists first.)
    m_events.reserve(12);
    // A driver that deals for itself has its first deal due at once. Otherwise the Deal stage has
    // no timer and waits for a Deal command.
    m_due = m_config.decides && m_rng ? 0 : kNever;
}

MatchDriver::MatchDriver(DriverConfig config, Random* rng, const MatchState& from)
    : MatchDriver(std::move(config), rng) {
    assert((from.Phase() == MatchPhase::Deal || from.IsOver()) &&
           "a match is taken up between hands");
    // Between hands no timer is running that would have to be restored: m_stage already starts as
    // Deal, and only a finished match needs another stage.
    m_state = from;
    if (m_state.IsOver())
        m_stage = Stage::Over;
}

// --- commands ---

Result<> MatchDriver::Apply(const Command& command) {
    switch (command.kind) {
        case CommandKind::Arrange:
            return Arrange(command.seat, command.cards);
        case CommandKind::Ready:
            return Ready(command.seat);
        case CommandKind::Play:
            return Play(command.seat, command.cards);
        case CommandKind::Leave:
            return Leave(command.seat);
        case CommandKind::TakeOver:
            return TakeOver(command.seat);
    }
    return Result<>::Fail("no such command");
}

// A seat that was left counts as a bot's whatever its configured control, so Arrange, Ready, Play
// and Leave refuse it from then on.
bool MatchDriver::BotDecides(Seat seat) const {
    const SeatControl c = m_config.control[Index(seat)];
    return m_left[Index(seat)] || c == SeatControl::Bot;
}

namespace {
Result<> Refuse(std::string why) {
    return Result<>::Fail(std::move(why));
}
}  // namespace

Result<> MatchDriver::Arrange(Seat seat, std::span<const Card* const> order) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (BotDecides(seat))
        return Refuse("the " + Name(seat) + " seat is played by its bot");
    if (m_stage != Stage::Arrange)
        return Refuse("no hand is being arranged");
    // The same checks as the final arrangement, on a copy: nothing changes when refused.
    MatchState trial = m_state;
    if (Result<> r = trial.Arrange(seat, order); !r)
        return r;
    // This is only a draft. m_state keeps the hand as it was until Ready passes the draft to
    // ReadyWith, so a seat may rearrange as often as it likes before that.
    CardRow<kHandSize>& row = m_orders[Index(seat)];
    row.clear();
    for (const Card* c : order)
        row.push(c);
    return {};
}

Result<> MatchDriver::Ready(Seat seat) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (BotDecides(seat))
        return Refuse("the " + Name(seat) + " seat is played by its bot");
    if (m_stage != Stage::Arrange)
        return Refuse("no hand is being arranged");
    if (m_state.Cards(seat).ready)
        return Refuse("the " + Name(seat) + " seat has already declared its arrangement");
    return ReadyWith(seat, Order(seat));
}

Result<> MatchDriver::Play(Seat seat, std::span<const Card* const> cards) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (BotDecides(seat))
        return Refuse("the " + Name(seat) + " seat is played by its bot");
    if (!m_config.decides && Behind()) {
        // The rules' own steps first, on a copy: a refused set leaves even them undone.
        MatchDriver trial = *this;
        trial.CatchUp();
        // CatchUp has left Behind() false, so this inner call goes on to the checks below and does
        // not recurse again. The trial also holds the events of the steps caught up on, which come
        // over with the state when the set is accepted.
        Result<> r = trial.Play(seat, cards);
        if (r)
            *this = std::move(trial);
        return r;
    }
    // The stage is checked as well as the seat: during the wait before a turn, MatchState can
    // already name the seat to play while the driver is still in Turn, and a set sent then is
    // refused.
    if (m_stage != Stage::Play || m_state.ToPlay() != seat) {
        if (m_state.Phase() == MatchPhase::Play && m_state.ToPlay() != seat) {
            return Refuse("the " + Name(seat) + " seat plays out of turn (the " +
                          Name(m_state.ToPlay()) + " seat is to play)");
        }
        return Refuse("it is not the " + Name(seat) + " seat's turn");
    }
    // An empty list passes this check, as it asks for the next set of the seat's own order.
    if (!cards.empty() && static_cast<int>(cards.size()) != m_state.SetSize()) {
        return Refuse("a set of " + std::to_string(cards.size()) + " cards where " +
                      std::to_string(m_state.SetSize()) + " are due");
    }
    return PlayCards(seat, cards);
}

Result<> MatchDriver::Leave(Seat seat) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (BotDecides(seat))
        return Refuse("the " + Name(seat) + " seat is played by its bot");
    m_left[Index(seat)] = true;
    if (!m_config.decides)
        return {};
    // The bot takes the seat's pending decision after its own wait.
    if (m_stage == Stage::Arrange && !m_state.Cards(seat).ready)
        m_readyDue[Index(seat)] =
            std::max(m_time, m_handStart + kHandsInSeconds) + kBotReadySeconds;
    // A set's wait counts from the moment of leaving and replaces the person's turn timer. A ready
    // counts from the later of now and the hands being in: leaving 1 s after the deal counts from
    // 3.75 s, leaving after 6 s counts from 6 s.
    if (m_stage == Stage::Play && m_state.ToPlay() == seat)
        m_playDue = m_time + kBotPlaySeconds;
    return {};
}

Result<> MatchDriver::TakeOver(Seat seat) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (!m_config.decides)
        return Refuse("this device does not decide for the " + Name(seat) + " seat");
    // There is no BotDecides check here, so a bot's seat can be hurried too. The decision takes
    // the same path as one whose timer ran out, only without the wait.
    if (m_stage == Stage::Arrange && !m_state.Cards(seat).ready)
        return ReadyWith(seat, BotOrder(seat).view());
    if (m_stage == Stage::Play && m_state.ToPlay() == seat)
        return PlayCards(seat, {});
    return Refuse("the " + Name(seat) + " seat has no decision to make");
}

Result<> MatchDriver::Deal(const std::array<CardList, kSeatCount>& hands) {
    if (m_state.IsOver())
        return Refuse("the match is over");
    if (!m_config.decides && Behind()) {
        MatchDriver trial = *this;
        trial.CatchUp();
        Result<> r = trial.Deal(hands);
        if (r)
            *this = std::move(trial);
        return r;
    }
    if (m_stage != Stage::Deal)
        return Refuse("a hand is being played");
    // A single null card in any hand makes the whole deal one with hidden cards, which goes to
    // DealSeen instead of Deal.
    const bool faceDown = std::any_of(hands.begin(), hands.end(), [](const CardList& h) {
        return std::find(h.begin(), h.end(), nullptr) != h.end();
    });
    Result<> dealt = faceDown ? m_state.DealSeen(hands) : m_state.Deal(hands);
    if (!dealt)
        return dealt;
    Dealt();
    return {};
}

Result<> MatchDriver::DealDeck(std::span<const Card* const> deck) {
    if (deck.size() != kSeatCount * kHandSize)
        return Refuse("a deal of " + std::to_string(deck.size()) + " cards");
    std::array<CardList, kSeatCount> hands;
    // Card i goes to the seat i places after Local in the play cycle, so cards 0, 4, 8 and so on
    // up to 48 make up the local seat's 13.
    for (std::size_t i = 0; i < deck.size(); ++i)
        hands[Index(PlayAfter(Seat::Local, i))].push_back(deck[i]);
    return Deal(hands);
}

// --- time ---

double MatchDriver::NextDue() const {
    switch (m_stage) {
        case Stage::Arrange: {
            double due = kNever;
            // The seats' timers run side by side and the earliest counts. A seat's time is not
            // cleared when it declares ready, so ready seats have to be skipped.
            for (Seat s : kPlayOrder) {
                if (!m_state.Cards(s).ready)
                    due = std::min(due, m_readyDue[Index(s)]);
            }
            return due;
        }
        case Stage::Play:
            return m_playDue;
        case Stage::Over:
            return kNever;
        default:
            return m_due;
    }
}

std::size_t MatchDriver::Advance(double dt) {
    const std::size_t before = m_events.size();
    const double until = m_time + dt;
    // The due time is read again after every step because each step sets the next one. The clock
    // stops at each due time, so events keep their spacing inside one long call: with speed 2 and
    // bots taking 0.5 s, a turn at 2 gives a set at 2.5 and the next turn at 4.5. `dt` must be
    // finite, since kNever is infinity and would otherwise count as due.
    for (double due = NextDue(); due <= until; due = NextDue()) {
        m_time = std::max(m_time, due);
        Step();
    }
    m_time = std::max(m_time, until);
    return m_events.size() - before;
}

bool MatchDriver::RunToNextEvent() {
    const std::size_t before = m_events.size();
    // One step may not be enough: the one that ends the display of a trick in mid-hand only starts
    // the wait for the next turn and appends nothing.
    while (m_events.size() == before) {
        const double due = NextDue();
        if (due == kNever)
            return false;
        m_time = std::max(m_time, due);
        Step();
    }
    return true;
}

void MatchDriver::StartClockAt(double time) {
    assert(m_time == 0 && m_events.empty() && m_stage == Stage::Deal &&
           m_state.HandsPlayed() == 0 && "the clock is set before the first step");
    m_time = time;
    // Only a deal that was due at once moves with the clock. A driver waiting for its hands keeps
    // kNever.
    if (m_due == 0)
        m_due = time;
}

bool MatchDriver::StepAt(double now) {
    constexpr double kClockSlack = 1e-9;
    if (NextDue() > now + kClockSlack)
        return false;
    // The clock goes to `now`, not to the due time as in Advance: a step due at 2.5 and taken at
    // 2.51 starts its next wait at 2.51.
    m_time = std::max(m_time, now);
    Step();
    return true;
}

// These are the stages that wait for time alone. Deal, Arrange and Play need a deal or a decision,
// so catching up has to stop there.
bool MatchDriver::Behind() const {
    return m_stage == Stage::Turn || m_stage == Stage::Trick || m_stage == Stage::Shown;
}

void MatchDriver::CatchUp() {
    // A device that follows the room takes the trick and closes the hand as soon as the room
    // has moved past them: the rules decide both, the time only paces the display.
    while (Behind()) {
        // The clock is brought up to the step's due time even if the caller has not got that far,
        // so a caught-up event is never stamped earlier than it was due.
        m_time = std::max(m_time, m_due);
        Step();
    }
}

void MatchDriver::Step() {
    switch (m_stage) {
        case Stage::Deal: {
            // In this stage m_due is finite only for a driver with both, so no timer leads here
            // without a random source.
            assert(m_rng && m_config.decides);
            const DealtHands hands = DealRandomHands(PackRecords(), *m_rng);
            Result<> dealt = m_state.Deal({hands[0], hands[1], hands[2], hands[3]});
            assert(dealt && "a random deal of the pack is always legal");
            (void)dealt;
            Dealt();
            break;
        }
        case Stage::Arrange: {
            Seat next = Seat::Local;
            double due = kNever;
            // The comparison is strict, so of two seats due at the same moment the one earlier in
            // the trick tie order goes first. The other is still due and follows in the next step.
            for (Seat s : kTrickTieOrder) {
                if (!m_state.Cards(s).ready && m_readyDue[Index(s)] < due) {
                    due = m_readyDue[Index(s)];
                    next = s;
                }
            }
            // An Auto seat gets the automatic arrangement whatever the bots' level is. Once its
            // person has left, it is arranged at that level like any bot.
            const bool automatic =
                m_config.control[Index(next)] == SeatControl::Auto && !m_left[Index(next)];
            CardRow<kHandSize> order;
            if (automatic) {
                order.size = static_cast<std::uint8_t>(
                    ArrangeHandInto(m_state.Cards(next).hand.view(), order.cards));
            } else {
                // A person whose time ran out comes here too: the bot's order is fixed, not the
                // draft the seat may have left in m_orders.
                order = BotOrder(next);
            }
            Result<> r = ReadyWith(next, order.view());
            assert(r && "a bot's arrangement is always legal");
            (void)r;
            break;
        }
        case Stage::Turn:
            m_stage = Stage::Play;
            // For a person without a time limit this is kNever, and the stage waits for a command.
            // For an Auto seat it is the present time, so its set can follow within the same
            // Advance.
            m_playDue = DecisionDue(m_state.ToPlay(), m_time, false);
            Emit(EventKind::TurnOf, m_state.ToPlay());
            break;
        case Stage::Play: {
            // With no cards given, PlayCards takes the next set of the seat's fixed order. Bots,
            // automatic players and persons out of time are all played this way.
            Result<> r = PlayCards(m_state.ToPlay(), {});
            assert(r && "a bot's set is always legal");
            (void)r;
            break;
        }
        case Stage::Trick: {
            // Why the trick goes where it goes: the value of every set, and the winning set as
            // it lay on the table.
            std::array<CardRow<4>, kSeatCount> tables;
            for (Seat s : kPlayOrder)
                tables[Index(s)] = m_state.Cards(s).table;
            std::array<int, kSeatCount> values{};
            Result<Seat> won = m_state.TakeTrick(&values);
            assert(won);
            const CardRow<4>& set = tables[Index(*won)];
            const int best = values[Index(*won)];
            MatchEvent& e = Emit(EventKind::TrickTaken, *won);
            std::copy(set.cards.begin(), set.cards.begin() + set.size, e.cards.begin());
            e.count = set.size;
            e.setKind = SetKindOf(set.view()).value_or(SetKind::Indi);
            e.value = best;
            // The winner's own set is counted as well, so it takes a second set of that value to
            // make this true: values of 20, 35, 35 and 10 count two.
            e.byTieOrder = std::count(values.begin(), values.end(), best) > 1;
            m_stage = Stage::Shown;
            m_due = m_time + kTrickShownSeconds;
            break;
        }
        case Stage::Shown:
            // Until MatchState reports the hand over, another trick follows after the speed wait.
            if (m_state.Phase() != MatchPhase::HandOver) {
                m_stage = Stage::Turn;
                m_due = m_time + m_config.speed;
                break;
            }
            {
                Result<> closed = m_state.EndHand();
                assert(closed);
                (void)closed;
            }
            // The hand is closed before this event is made, so HandsPlayed() already includes it
            // and gives its 1-based number.
            Emit(EventKind::HandOver, m_state.Leader()).hand = m_state.HandsPlayed();
            if (m_state.IsOver()) {
                m_stage = Stage::Over;
                Emit(EventKind::MatchOver, m_state.Ranking()[0]).settlement = LocalSettlement();
                break;
            }
            m_stage = Stage::Deal;
            // The scoreboard's wait leads to a deal only where this driver deals for itself.
            // Otherwise the next hand has to come through Deal.
            m_due = m_config.decides && m_rng ? m_time + kScoreboardSeconds : kNever;
            break;
        case Stage::Over:
            break;
    }
}

// --- the steps behind commands and timers ---

MatchEvent& MatchDriver::Emit(EventKind kind, Seat seat) {
    // The reference returned points into the vector, and a later Emit may move its elements.
    // Callers fill in the event before they emit another.
    MatchEvent& e = m_events.emplace_back();
    e.kind = kind;
    e.seat = seat;
    // HandsPlayed() counts closed hands, so one is added while a hand is in progress: during the
    // third hand 2 + 1 gives 3, and after its close 3 + 0 still gives 3.
    e.hand = m_state.HandsPlayed() +
             (m_state.Phase() == MatchPhase::Deal || m_state.Phase() == MatchPhase::Over ? 0 : 1);
    e.time = m_time;
    return e;
}

void MatchDriver::Dealt() {
    m_handStart = m_time;
    m_stage = Stage::Arrange;
    for (Seat s : kPlayOrder) {
        const auto held = m_state.Cards(s).hand;
        // The draft starts as the hand was dealt, which is what Ready fixes if the seat never
        // arranges.
        m_orders[Index(s)] = held;
        m_readyDue[Index(s)] = DecisionDue(s, m_time, true);
    }
    // The bots start in the trick tie order, each drawing its wait and, at the strong level,
    // the seed of its decision.
    for (Seat s : kTrickTieOrder) {
        // Only seats configured as bots draw. A seat whose person left keeps the fixed wait set
        // above, so the number of draws does not depend on who has left.
        if (!m_config.decides || m_config.control[Index(s)] != SeatControl::Bot)
            continue;
        float delay = static_cast<float>(kBotReadySeconds);
        if (m_rng) {
            // Deals come from the same random source, so changing the order or number of these
            // draws would change every later hand of a seeded match.
            delay = m_rng->Range(0.5f, 1.5f);
            if (m_config.botLevel == BotLevel::Strong)
                m_seeds[Index(s)] = m_rng->NextU64();
        }
        // With the hands in after 3.75 s, a drawn delay puts the bot's ready between 4.25 and 5.25
        // s after the deal.
        m_readyDue[Index(s)] = m_time + kHandsInSeconds + delay;
    }
    Emit(EventKind::Dealt, m_state.Leader());
}

double MatchDriver::DecisionDue(Seat seat, double from, bool ready) const {
    if (!m_config.decides)
        return kNever;
    // This comes before the switch on the control so that a seat that was left runs at the bot's
    // pace, not on its former person's timer.
    if (BotDecides(seat))
        return ready ? from + kHandsInSeconds + kBotReadySeconds : from + kBotPlaySeconds;
    switch (m_config.control[Index(seat)]) {
        case SeatControl::Auto:
            return ready ? from + kReadyPanelSeconds : from;
        case SeatControl::Person:
        case SeatControl::Remote:
            if (m_config.turnSeconds <= 0)
                return kNever;
            // A ready is timed from the panel, which shows 5 s after the deal. With turnSeconds at
            // 20 it is due 25 s after the deal, and a set 20 s after its turn begins.
            return (ready ? from + kReadyPanelSeconds : from) + m_config.turnSeconds;
        case SeatControl::Bot:
            break;
    }
    return kNever;
}

CardRow<kHandSize> MatchDriver::BotOrder(Seat seat) const {
    const CardRow<kHandSize>& held = m_state.Cards(seat).hand;
    // An order cannot be worked out from null cards, so such a hand is returned as it lies.
    if (std::find(held.view().begin(), held.view().end(), nullptr) != held.view().end())
        return held;  // a hand this device cannot see
    CardRow<kHandSize> order;
    // The strong level uses the seed drawn at the deal. Nothing is drawn from m_rng here, so
    // asking for the order does not disturb later deals.
    if (m_config.botLevel == BotLevel::Strong) {
        for (const Card* c :
             ArrangeForLevel(m_config.botLevel, CardList(held.view().begin(), held.view().end()),
                             TrickTieRank(seat), m_seeds[Index(seat)], m_config.strongSamples))
            order.push(c);
        return order;
    }
    order.size = static_cast<std::uint8_t>(m_config.logArrangements
                                               ? ArrangeHandInto(held.view(), order.cards)
                                               : ArrangeHandQuietlyInto(held.view(), order.cards));
    return order;
}

Result<> MatchDriver::ReadyWith(Seat seat, std::span<const Card* const> order) {
    if (Result<> r = m_state.Arrange(seat, order); !r)
        return r;
    // `order` may be a view of this very row, as Ready passes Order(seat), so it is not read again
    // after the clear. The row is refilled from the hand that MatchState now holds.
    m_orders[Index(seat)].clear();
    for (const Card* c : m_state.Cards(seat).hand.view())
        m_orders[Index(seat)].push(c);
    Emit(EventKind::SeatReady, seat);
    // While other seats are still arranging, the stage stays Arrange and their timers run on. The
    // first turn is timed once the phase has changed.
    if (m_state.Phase() == MatchPhase::Play) {
        m_stage = Stage::Turn;
        m_due = m_time + m_config.speed;
    }
    return {};
}

Result<> MatchDriver::PlayCards(Seat seat, std::span<const Card* const> cards) {
    Result<> r = cards.empty() ? m_state.PlayNext(seat) : m_state.PlaySet(seat, cards);
    if (!r)
        return r;
    MatchEvent& e = Emit(EventKind::SetPlayed, seat);
    // Read after the play, so the event shows the set actually laid, also when PlayNext chose it.
    const auto set = m_state.Cards(seat).table;
    std::copy(set.cards.begin(), set.cards.begin() + set.size, e.cards.begin());
    e.count = set.size;
    // The decision is made, so its timer must not be left for the next seat. The Turn step sets a
    // new one.
    m_playDue = kNever;
    // Once the trick's last set is down the phase is no longer Play and the trick is valued next.
    // Both ways wait for the game speed first.
    m_stage = m_state.Phase() == MatchPhase::Play ? Stage::Turn : Stage::Trick;
    m_due = m_time + m_config.speed;
    return {};
}

// --- reading ---

SeatOptions MatchDriver::Options(Seat seat) const {
    SeatOptions o;
    if (m_state.IsOver())
        return o;
    // A command's bit is its place in CommandKind. A person to play at a deciding driver gets Play
    // (4), Leave (8) and TakeOver (16), a mask of 28.
    auto allow = [&o](CommandKind k) { o.mask |= 1u << static_cast<unsigned>(k); };
    const bool bot = BotDecides(seat);
    const bool readying = m_stage == Stage::Arrange && !m_state.Cards(seat).ready;
    const bool playing = m_stage == Stage::Play && m_state.ToPlay() == seat;
    if (!bot) {
        allow(CommandKind::Leave);
        if (readying) {
            allow(CommandKind::Arrange);
            allow(CommandKind::Ready);
        }
        if (playing) {
            allow(CommandKind::Play);
            o.setSize = m_state.SetSize();
        }
    }
    // Outside the test for a bot on purpose of the same rule as TakeOver itself: a bot's pending
    // decision can be brought forward too.
    if (m_config.decides && (readying || playing))
        allow(CommandKind::TakeOver);
    return o;
}

std::span<const Card* const> MatchDriver::Order(Seat seat) const {
    // The draft counts only while the seat is still arranging. At other times the state's own hand
    // is the order in force. Either way the view points into the driver, so it should not be kept
    // across a change.
    if (m_stage != Stage::Arrange || m_state.Cards(seat).ready)
        return m_state.Cards(seat).hand.view();
    return m_orders[Index(seat)].view();
}

MatchState MatchDriver::SeenBy(Seat seat) const {
    return m_state.SeenBy(seat);
}

Settlement MatchDriver::LocalSettlement() const {
    return m_state.LocalSettlement(m_config.mode, m_config.entranceFee);
}

}  // namespace fs
