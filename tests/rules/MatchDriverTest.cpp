// The match driver: seeded random matches with persons, automatic players and bots giving
// commands at random times, every event checked against the state; the refusals of illegal
// commands; the timeline of a hand; the state a seat may know.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/Deal.h"
#include "rules/MatchDriver.h"
#include "rules/SetValue.h"

namespace fs {
namespace {

CardList Pack() {
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    return pack;
}

// What every event must agree with in the state it leaves.
void CheckEvent(const MatchDriver& d, const MatchEvent& e, std::uint64_t seed) {
    const MatchState& m = d.State();
    ASSERT_EQ(m.Fault(), "") << "seed " << seed << "\n" << m.ToText();
    switch (e.kind) {
        case EventKind::Dealt:
            ASSERT_EQ(e.seat, m.Leader());
            break;
        case EventKind::SeatReady:
        case EventKind::TurnOf:
        case EventKind::SetPlayed:
            break;
        case EventKind::TrickTaken:
            ASSERT_EQ(e.value, SetValue(e.Cards()));
            ASSERT_EQ(e.setKind, *SetKindOf(e.Cards()));
            break;
        case EventKind::HandOver: {
            const SeatTotals& p = m.HandPoints(e.hand);
            ASSERT_EQ(std::accumulate(p.begin(), p.end(), 0), kPointsPerHand);
            break;
        }
        case EventKind::MatchOver:
            ASSERT_TRUE(m.IsOver());
            ASSERT_EQ(e.settlement, d.LocalSettlement());
            ASSERT_EQ(e.seat, m.Ranking()[0]);
            break;
    }
}

// The events of one step, each checked; the last one also against the state it left.
void CheckLatest(const MatchDriver& d, std::size_t from, std::uint64_t seed) {
    const auto& ev = d.Events();
    for (std::size_t i = from; i < ev.size(); ++i) {
        CheckEvent(d, ev[i], seed);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    if (ev.size() == from)
        return;
    const MatchEvent& e = ev.back();
    const MatchState& m = d.State();
    if (e.kind == EventKind::SeatReady) {
        ASSERT_TRUE(m.Cards(e.seat).ready || m.Phase() != MatchPhase::Arrange);
    } else if (e.kind == EventKind::TurnOf) {
        ASSERT_EQ(m.Phase(), MatchPhase::Play);
        ASSERT_EQ(e.seat, m.ToPlay());
    } else if (e.kind == EventKind::SetPlayed) {
        const auto table = m.Cards(e.seat).table.view();
        ASSERT_TRUE(std::equal(table.begin(), table.end(), e.Cards().begin(), e.Cards().end()));
    } else if (e.kind == EventKind::TrickTaken) {
        ASSERT_EQ(e.seat, m.Leader());
        const auto pile = m.Cards(e.seat).pile.view();
        for (const Card* c : e.Cards())
            ASSERT_NE(std::find(pile.begin(), pile.end(), c), pile.end());
    } else if (e.kind == EventKind::HandOver) {
        ASSERT_EQ(e.hand, m.HandsPlayed());
    }
}

// A random command for a seat: mostly what Options allows, with random orders and sets,
// sometimes not. A refused command must leave the driver as it was.
void RandomCommand(MatchDriver& d, Seat seat, Random& rng, std::uint64_t seed) {
    const MatchState before = d.State();
    const std::size_t events = d.Events().size();
    const double due = d.NextDue();
    const SeatOptions o = d.Options(seat);
    const auto hand = before.Cards(seat).hand.view();
    CardList cards(hand.begin(), hand.end());
    const CardList pack = Pack();
    Result<> r;
    switch (rng.Range(0, 6)) {
        case 0: {
            for (std::size_t i = cards.size(); i > 1; --i)
                std::swap(cards[i - 1], cards[static_cast<std::size_t>(rng.Range(0, int(i)))]);
            if (rng.Range(0, 4) == 0 && !cards.empty())
                cards.pop_back();  // not the whole hand
            r = d.Arrange(seat, cards);
            break;
        }
        case 1:
            r = d.Ready(seat);
            break;
        case 2:
        case 3: {
            // A set of the size due (now and then another), mostly from the hand.
            CardList set;
            const int size = rng.Range(0, 5) == 0 ? rng.Range(1, 5) : std::max(o.setSize, 3);
            for (int k = 0; k < size; ++k) {
                const bool fromHand = !cards.empty() && rng.Range(0, 8) != 0;
                set.push_back(fromHand
                                  ? cards[static_cast<std::size_t>(rng.Range(0, int(cards.size())))]
                                  : pack[static_cast<std::size_t>(rng.Range(0, 52))]);
            }
            r = d.Play(seat, set);
            break;
        }
        case 4:
            r = d.TakeOver(seat);
            break;
        default:
            r = d.Play(seat);
            break;
    }
    if (r) {
        ASSERT_TRUE(o.mask != 0) << "seed " << seed << ": a command Options did not allow";
        return;
    }
    ASSERT_FALSE(r.error().empty());
    ASSERT_TRUE(d.State() == before) << "seed " << seed << ": " << r.error();
    ASSERT_EQ(d.Events().size(), events) << r.error();
    ASSERT_EQ(d.NextDue(), due) << r.error();
}

void PlayRandomDriverMatch(std::uint64_t seed) {
    Random rng(seed);
    Random deals(seed ^ 0x9e3779b97f4a7c15ull);
    DriverConfig config;
    config.entranceFee = 1500;
    config.speed = rng.Range(0, 3) * 0.5;
    config.turnSeconds = rng.Range(0, 2) ? 15 : 0;
    config.botLevel = seed % 8 == 0 ? BotLevel::Strong : BotLevel::Classic;
    config.strongSamples = 8;
    config.logArrangements = false;
    for (Seat s : kPlayOrder)
        config.control[Index(s)] = static_cast<SeatControl>(rng.Range(0, 3));
    MatchDriver d(config, &deals);
    int steps = 0;
    while (!d.IsOver()) {
        ASSERT_LT(++steps, 200000) << "seed " << seed << ": the match does not end";
        const std::size_t from = d.Events().size();
        const int pick = rng.Range(0, 4);
        if (pick == 0) {
            d.Advance(rng.Range(0, 40) * 0.1);
        } else if (pick == 1 || !d.RunToNextEvent()) {
            // Nothing comes by itself, or a person acts at a random moment.
            RandomCommand(d, kPlayOrder[static_cast<std::size_t>(rng.Range(0, 4))], rng, seed);
        }
        if (::testing::Test::HasFatalFailure())
            return;
        CheckLatest(d, from, seed);
        if (::testing::Test::HasFatalFailure())
            return;
        if (d.Events().size() > 4096)
            d.ClearEvents();
    }
    ASSERT_FALSE(d.RunToNextEvent());
    ASSERT_EQ(d.NextDue(), MatchDriver::kNever);
}

TEST(MatchDriver, SeededRandomMatchesKeepEveryInvariantAfterEveryEvent) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        PlayRandomDriverMatch(seed);
        if (HasFatalFailure())
            return;
    }
}

// A hand of bots and an automatic player, its events in order: the table's waits at speed 2.
TEST(MatchDriver, AHandOfBotsFollowsTheTablesTimeline) {
    Random deals(7);
    DriverConfig config;
    config.control = {SeatControl::Auto, SeatControl::Bot, SeatControl::Bot, SeatControl::Bot};
    config.logArrangements = false;
    MatchDriver d(config, &deals);
    while (d.State().HandsPlayed() == 0)
        ASSERT_TRUE(d.RunToNextEvent());
    const auto& ev = d.Events();
    ASSERT_EQ(ev.front().kind, EventKind::Dealt);
    ASSERT_EQ(ev.front().time, 0);
    double allReady = 0;
    int readies = 0;
    for (const MatchEvent& e : ev) {
        if (e.kind != EventKind::SeatReady)
            continue;
        ++readies;
        allReady = std::max(allReady, e.time);
        if (e.seat == Seat::Local) {
            EXPECT_EQ(e.time, 5);
        } else {
            EXPECT_TRUE(e.time >= 4.25 && e.time <= 5.25) << e.time;
        }
    }
    EXPECT_EQ(readies, 4);
    // Per trick: four turns 2 s after the last play, a bot's set 0.5 s after its turn, the
    // trick 2 s after the fourth set, shown 4 s; the hand closes when the last one is shown.
    double expect = allReady;
    int sets = 0;
    for (const MatchEvent& e : ev) {
        if (e.kind == EventKind::TurnOf) {
            expect += 2;
            EXPECT_EQ(e.time, expect);
        } else if (e.kind == EventKind::SetPlayed) {
            expect += e.seat == Seat::Local ? 0 : 0.5;
            EXPECT_EQ(e.time, expect);
            ++sets;
        } else if (e.kind == EventKind::TrickTaken) {
            expect += 2;
            EXPECT_EQ(e.time, expect);
            EXPECT_EQ(sets % 4, 0);
            expect += 4;
        } else if (e.kind == EventKind::HandOver) {
            EXPECT_EQ(e.time, expect);
        }
    }
    EXPECT_EQ(sets, 16);
    // The next hand is dealt after the scoreboard's 7 s.
    ASSERT_TRUE(d.RunToNextEvent());
    EXPECT_EQ(d.Events().back().kind, EventKind::Dealt);
    EXPECT_EQ(d.Events().back().time, expect + 7);
}

MatchDriver DealtDriver(const CardList& pack) {
    DriverConfig config;
    config.control = {SeatControl::Person, SeatControl::Bot, SeatControl::Person, SeatControl::Bot};
    config.logArrangements = false;
    MatchDriver d(config, nullptr);
    std::array<CardList, kSeatCount> hands;
    for (std::size_t i = 0; i < pack.size(); ++i)
        hands[i / 13].push_back(pack[i]);
    EXPECT_TRUE(d.Deal(hands));
    return d;
}

// Every seat ready, the local seat to play.
MatchDriver PlayingDriver(const CardList& pack) {
    MatchDriver d = DealtDriver(pack);
    EXPECT_TRUE(d.Ready(Seat::Local));
    EXPECT_TRUE(d.Ready(Seat::Top));
    while (!d.Options(Seat::Local).Allows(CommandKind::Play))
        EXPECT_TRUE(d.RunToNextEvent());
    return d;
}

// A table of illegal commands: each is refused with its message and changes nothing.
TEST(MatchDriver, IllegalCommandsAreRefusedAndChangeNothing) {
    const CardList pack = Pack();
    const auto span = [&](std::size_t from, std::size_t n) {
        return std::span<const Card* const>(pack).subspan(from, n);
    };
    auto dealt = [&] { return DealtDriver(pack); };
    auto playing = [&] { return PlayingDriver(pack); };
    struct Case {
        const char* name;
        std::function<MatchDriver()> setup;
        std::function<Result<>(MatchDriver&)> command;
        const char* error;
    };
    const std::vector<Case> cases{
        {"WrongSeat", dealt, [](MatchDriver& d) { return d.Ready(Seat::Right); },
         "the right seat is played by its bot"},
        {"TwiceReady",
         [&] {
             MatchDriver d = dealt();
             EXPECT_TRUE(d.Ready(Seat::Local));
             return d;
         },
         [](MatchDriver& d) { return d.Ready(Seat::Local); },
         "the local seat has already declared its arrangement"},
        {"ArrangeCardsNotHeld", dealt,
         [&](MatchDriver& d) { return d.Arrange(Seat::Local, span(13, 13)); },
         "the card 1-2 is not in the local hand"},
        {"PlayBeforeReady", dealt, [](MatchDriver& d) { return d.Play(Seat::Local); },
         "it is not the local seat's turn"},
        {"OutOfTurn", playing, [](MatchDriver& d) { return d.Play(Seat::Top); },
         "the top seat plays out of turn (the local seat is to play)"},
        {"SetNotHeld", playing, [&](MatchDriver& d) { return d.Play(Seat::Local, span(13, 3)); },
         "the card 1-2 is not in the local hand"},
        {"SetOfTheWrongSize", playing,
         [&](MatchDriver& d) { return d.Play(Seat::Local, span(0, 2)); },
         "a set of 2 cards where 3 are due"},
        {"AfterTheMatch",
         [&] {
             MatchDriver d = dealt();
             EXPECT_TRUE(d.Leave(Seat::Local));
             EXPECT_TRUE(d.Leave(Seat::Top));
             // Four bots and no deals of their own: each hand is dealt from outside.
             Random deals(3);
             while (!d.IsOver()) {
                 if (!d.RunToNextEvent()) {
                     EXPECT_TRUE(d.Deal(DealRandom(pack, deals)));
                 }
             }
             return d;
         },
         [](MatchDriver& d) { return d.Play(Seat::Local); }, "the match is over"},
        {"LeaveTwice",
         [&] {
             MatchDriver d = dealt();
             EXPECT_TRUE(d.Leave(Seat::Top));
             return d;
         },
         [](MatchDriver& d) { return d.Leave(Seat::Top); }, "the top seat is played by its bot"},
        {"DealDuringAHand", dealt, [&](MatchDriver& d) { return d.DealDeck(pack); },
         "a hand is being played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchDriver d = c.setup();
        const MatchState before = d.State();
        const auto events = d.Events().size();
        const double due = d.NextDue();
        Result<> r = c.command(d);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(d.State() == before);
        EXPECT_EQ(d.Events().size(), events);
        EXPECT_EQ(d.NextDue(), due);
    }
}

// A person's timer: at its end the bot readies and plays for the seat (here and at another
// device alike); without one the match waits for the person.
TEST(MatchDriver, ATimedPersonIsPlayedByTheBotWhenItsTimeRunsOut) {
    for (double turnSeconds : {0.0, 15.0}) {
        SCOPED_TRACE(turnSeconds);
        Random deals(11);
        DriverConfig config;
        config.control = {SeatControl::Person, SeatControl::Remote, SeatControl::Bot,
                          SeatControl::Bot};
        config.turnSeconds = turnSeconds;
        config.logArrangements = false;
        MatchDriver d(config, &deals);
        if (turnSeconds == 0) {
            while (d.RunToNextEvent()) {
            }
            EXPECT_EQ(d.State().Phase(), MatchPhase::Arrange);
            EXPECT_FALSE(d.State().Cards(Seat::Local).ready);
            EXPECT_EQ(d.NextDue(), MatchDriver::kNever);
            continue;
        }
        while (d.State().HandsPlayed() == 0)
            ASSERT_TRUE(d.RunToNextEvent());
        double turnAt = 0;
        for (const MatchEvent& e : d.Events()) {
            const bool person = e.seat == Seat::Local || e.seat == Seat::Right;
            if (e.kind == EventKind::SeatReady && person) {
                EXPECT_EQ(e.time, 5 + 15);
            }
            if (e.kind == EventKind::TurnOf)
                turnAt = e.time;
            if (e.kind == EventKind::SetPlayed && person) {
                EXPECT_EQ(e.time, turnAt + 15);
            }
        }
    }
}

// A held deal: the hand is dealt and nothing of it runs (no ready, no timer, no bot) until it
// is started; from then its waits count from the start. The master's room pace: a bot plays
// 1 to 3 s after its turn, and a remote person has its few seconds of grace.
TEST(MatchDriver, AHeldDealWaitsForItsStartAndBotsPlayAtTheRoomsPace) {
    Random deals(5);
    DriverConfig config;
    config.control = {SeatControl::Person, SeatControl::Remote, SeatControl::Bot, SeatControl::Bot};
    config.turnSeconds = 15;
    config.remoteGraceSeconds = 5;
    config.botPlayMin = 1;
    config.botPlayMax = 3;
    config.holdsDeals = true;
    config.logArrangements = false;
    MatchDriver d(config, &deals);
    ASSERT_TRUE(d.RunToNextEvent());
    ASSERT_EQ(d.Events().back().kind, EventKind::Dealt);
    EXPECT_TRUE(d.HandHeld());
    EXPECT_EQ(d.NextDue(), MatchDriver::kNever);
    const MatchState dealt = d.State();
    EXPECT_EQ(d.Ready(Seat::Local).error(), "the hand has not started");
    EXPECT_EQ(d.TakeOver(Seat::Right).error(), "the hand has not started");
    EXPECT_FALSE(d.Options(Seat::Local).Allows(CommandKind::Ready));
    EXPECT_EQ(d.Advance(100), 0u);
    EXPECT_TRUE(d.State() == dealt);

    ASSERT_TRUE(d.StartHand());
    EXPECT_EQ(d.StartHand().error(), "no dealt hand waits to start");
    const double start = d.Time();
    double turnAt = 0;
    std::vector<double> botWaits;
    while (d.State().HandsPlayed() == 0) {
        ASSERT_TRUE(d.RunToNextEvent());
        const MatchEvent& e = d.Events().back();
        if (e.kind == EventKind::SeatReady && e.seat == Seat::Local) {
            EXPECT_EQ(e.time, start + 5 + 15);
        } else if (e.kind == EventKind::SeatReady && e.seat == Seat::Right) {
            EXPECT_EQ(e.time, start + 5 + 15 + 5);
        } else if (e.kind == EventKind::SeatReady) {
            EXPECT_TRUE(e.time >= start + 4.25 && e.time <= start + 5.25) << e.time;
        }
        if (e.kind == EventKind::TurnOf)
            turnAt = e.time;
        if (e.kind == EventKind::SetPlayed && (e.seat == Seat::Top || e.seat == Seat::Left))
            botWaits.push_back(e.time - turnAt);
        if (e.kind == EventKind::SetPlayed && e.seat == Seat::Right) {
            EXPECT_EQ(e.time, turnAt + 15 + 5);
        }
    }
    ASSERT_EQ(botWaits.size(), 8u);
    for (double w : botWaits)
        EXPECT_TRUE(w >= 1 && w <= 3) << w;
    EXPECT_NE(*std::min_element(botWaits.begin(), botWaits.end()),
              *std::max_element(botWaits.begin(), botWaits.end()));
    // The next deal is held again.
    ASSERT_TRUE(d.RunToNextEvent());
    EXPECT_EQ(d.Events().back().kind, EventKind::Dealt);
    EXPECT_TRUE(d.HandHeld());
}

// What a rejoining seat is sent: its own hand, every other hand face down, the tables and
// piles in the open; a sound state.
TEST(MatchDriver, TheStateASeatMayKnowHidesTheOtherHands) {
    Random deals(5);
    DriverConfig config;
    config.control = {SeatControl::Bot, SeatControl::Bot, SeatControl::Bot, SeatControl::Bot};
    config.logArrangements = false;
    MatchDriver d(config, &deals);
    while (d.State().TricksTaken() < 2)
        ASSERT_TRUE(d.RunToNextEvent());
    const MatchState seen = d.SeenBy(Seat::Top);
    EXPECT_EQ(seen.Fault(), "");
    for (Seat s : kPlayOrder) {
        const auto hand = seen.Cards(s).hand.view();
        EXPECT_EQ(hand.size(), d.State().Cards(s).hand.size);
        const bool hidden = std::all_of(hand.begin(), hand.end(), [](auto c) { return !c; });
        EXPECT_EQ(hidden, s != Seat::Top);
        EXPECT_TRUE(seen.Cards(s).pile == d.State().Cards(s).pile);
    }
}

// A device of a room that does not decide: it follows the master's commands, takes the tricks
// itself, refuses a set its seat cannot hold, and ends with the master's totals and ranking.
TEST(MatchDriver, AFollowingDriverAppliesTheRoomsCommandsAndRefusesTheRest) {
    Random deals(21);
    DriverConfig master;
    master.control = {SeatControl::Auto, SeatControl::Remote, SeatControl::Bot, SeatControl::Bot};
    master.turnSeconds = 15;
    master.logArrangements = false;
    MatchDriver m(master, &deals);
    DriverConfig follower = master;
    follower.decides = false;
    follower.control = {SeatControl::Remote, SeatControl::Person, SeatControl::Remote,
                        SeatControl::Remote};
    MatchDriver f(follower, nullptr);
    std::size_t relayed = 0;
    while (!m.IsOver()) {
        ASSERT_TRUE(m.RunToNextEvent());
        for (; relayed < m.Events().size(); ++relayed) {
            const MatchEvent& e = m.Events()[relayed];
            if (e.kind == EventKind::Dealt) {
                // The follower sees only its own hand (the right seat).
                std::array<CardList, kSeatCount> hands;
                for (Seat s : kPlayOrder) {
                    const auto h = m.State().Cards(s).hand.view();
                    hands[Index(s)] = s == Seat::Right ? CardList(h.begin(), h.end())
                                                       : CardList(h.size(), nullptr);
                }
                ASSERT_TRUE(f.Deal(hands));
            } else if (e.kind == EventKind::SeatReady) {
                if (e.seat == Seat::Right) {
                    ASSERT_TRUE(f.Arrange(Seat::Right, m.State().Cards(Seat::Right).hand.view()));
                }
                ASSERT_TRUE(f.Ready(e.seat));
            } else if (e.kind == EventKind::SetPlayed) {
                if (e.seat != Seat::Right) {
                    // A forged set first: a card of the follower's own hand.
                    CardList forged(e.Cards().begin(), e.Cards().end());
                    forged[0] = f.State().Cards(Seat::Right).hand.view()[0];
                    const MatchState before = f.State();
                    ASSERT_FALSE(f.Play(e.seat, forged));
                    ASSERT_TRUE(f.State() == before);
                }
                ASSERT_TRUE(f.Play(e.seat, e.Cards())) << SeatName(e.seat);
            }
        }
    }
    // The follower's own steps to the end of the match.
    while (f.RunToNextEvent()) {
    }
    EXPECT_TRUE(f.IsOver());
    EXPECT_EQ(f.State().Totals(), m.State().Totals());
    EXPECT_EQ(f.State().Ranking(), m.State().Ranking());
}

}  // namespace
}  // namespace fs
