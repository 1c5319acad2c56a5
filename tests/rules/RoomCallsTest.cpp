// The calls that tell a room of the match's events: the names and arguments every device of a
// room reads, whoever runs the match.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Cards.h"
#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/MatchDriver.h"
#include "rules/RoomCalls.h"

namespace fs {
namespace {

using Strings = std::vector<std::string>;

MatchEvent Event(EventKind kind, Seat seat, const CardList& cards = {}) {
    MatchEvent e;
    e.kind = kind;
    e.seat = seat;
    for (const Card* c : cards)
        e.cards[e.count++] = c;
    return e;
}

TEST(RoomCalls, EachEventIsToldByItsCall) {
    const std::array<std::string, kSeatCount> ids{"me", "right", "top", "left"};
    const CardList set = test::Hand("3-14 2-14 1-14");
    struct Row {
        MatchEvent event;
        bool matchOver;
        std::optional<RoomCall> call;
    };
    const std::vector<Row> rows{
        {Event(EventKind::Dealt, Seat::Right), false, std::nullopt},
        {Event(EventKind::SeatReady, Seat::Top), false, RoomCall{"RPCReady", {"top"}}},
        {Event(EventKind::TurnOf, Seat::Left), false, RoomCall{"RPCActivatePlay", {"left"}}},
        {Event(EventKind::SetPlayed, Seat::Right, set), false,
         RoomCall{"RPCPlayCard", {"right", Strings{"3-14", "2-14", "1-14"}}}},
        {Event(EventKind::TrickTaken, Seat::Local, set), false, RoomCall{"RPCCalculate", {}}},
        {Event(EventKind::HandOver, Seat::Local), false, RoomCall{"RPCScoreboard", {}}},
        // The hand that ends the match shows no scoreboard: the match's end follows.
        {Event(EventKind::HandOver, Seat::Local), true, std::nullopt},
        {Event(EventKind::MatchOver, Seat::Local), true, RoomCall{"RPCFinishGame", {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.event.kind));
        EXPECT_EQ(CallOf(row.event, ids, row.matchOver), row.call);
    }
}

TEST(RoomCalls, DealCallsCarryHandsAndSeatsInOrder) {
    const CardList hand = test::Hand("0-2 3-13");
    EXPECT_EQ(HandCall(hand), (RoomCall{"RPCSetHand", {Strings{"0-2", "3-13"}}}));
    // A card the sender does not see goes as "" (a seat's hand held face down).
    const CardList unseen{hand[0], nullptr};
    EXPECT_EQ(HandCall(unseen), (RoomCall{"RPCSetHand", {Strings{"0-2", ""}}}));
    EXPECT_EQ(NewHandCall({"a", "b", "c", "d"}), (RoomCall{"RPCNewHand", {"a", "b", "c", "d"}}));
    EXPECT_EQ(StartRoomCall(), (RoomCall{"RPCStartRoom", {}}));
}

// The room's bot plays a timed-out person's set from what the seat holds, the same on every side
// that runs a match: the front of the automatic arrangement, a set the driver takes; no set for
// a seat that is not to play.
TEST(RoomCalls, ATimedOutSetIsTheFrontOfTheArrangementOfWhatTheSeatHolds) {
    Random rng(5);
    DriverConfig config;
    config.mode = GameMode::Online;
    config.control.fill(SeatControl::Remote);
    MatchDriver d(config, &rng);
    ASSERT_TRUE(d.RunToNextEvent());  // the deal
    for (Seat seat : kPlayOrder)
        ASSERT_TRUE(d.Ready(seat));
    // Up to the first turn given.
    while (d.State().Phase() != MatchPhase::Play ||
           !d.Options(d.State().ToPlay()).Allows(CommandKind::Play))
        ASSERT_TRUE(d.RunToNextEvent());
    const MatchState& m = d.State();
    const Seat toPlay = m.ToPlay();
    const CardList set = TimedOutSet(m, toPlay);
    const CardList arranged = ArrangeHandQuietly(m.Cards(toPlay).hand.view());
    ASSERT_EQ(static_cast<int>(set.size()), m.SetSize());
    EXPECT_TRUE(std::equal(set.begin(), set.end(), arranged.begin()));
    EXPECT_TRUE(TimedOutSet(m, PlayAfter(toPlay)).empty());
    const Result<> played = d.Play(toPlay, set);
    EXPECT_TRUE(played) << played.error();
    EXPECT_TRUE(TimedOutSet(d.State(), toPlay).empty());
}

}  // namespace
}  // namespace fs
