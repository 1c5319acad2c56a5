// The model of a seat taken back after a restart (online/SeatedMatch), against a match the
// rules' own driver plays with four bots.
#include <gtest/gtest.h>

#include "online/SeatedMatch.h"
#include "platform/engine/Random.h"
#include "rules/CardCode.h"
#include "rules/MatchDriver.h"

namespace fs::test {
namespace {

// The text of a match without its "facedown" line (kept by a model once its last face-down
// card is played, dropped by the driver's).
std::string Table(const MatchState& m) {
    std::string text = m.ToText();
    if (size_t at = text.find("facedown\n"); at != std::string::npos)
        text.erase(at, 9);
    return text;
}

std::vector<std::string> Codes(std::span<const Card* const> cards) {
    std::vector<std::string> out;
    for (const Card* c : cards)
        out.push_back(CardToCode(*c));
    return out;
}

// A match of four bots played up to `sets` sets into hand `hand`, with the record a device
// would keep of it: every set, hand by hand.
struct PlayedMatch {
    MatchDriver driver;
    protocol::MatchJournal record;
    std::size_t seen = 0;

    explicit PlayedMatch(Random& deals) : driver(Config(), &deals) {}
    static DriverConfig Config() {
        DriverConfig c;
        c.control = {SeatControl::Bot, SeatControl::Bot, SeatControl::Bot, SeatControl::Bot};
        c.logArrangements = false;
        return c;
    }
    // Runs on until hand `hand` has had `sets` sets played (0: just dealt).
    void RunTo(int hand, int sets) {
        auto at = [&] {
            const MatchState& s = driver.State();
            const int played = s.TricksTaken() * 4 + s.Turn();
            return s.Phase() != MatchPhase::Deal && s.HandsPlayed() + 1 == hand && played == sets;
        };
        while (!at() && !driver.IsOver()) {
            ASSERT_TRUE(driver.RunToNextEvent());
            for (; seen < driver.Events().size(); ++seen) {
                const MatchEvent& e = driver.Events()[seen];
                if (e.kind == EventKind::Dealt)
                    record.hands.push_back({e.hand, "", {}, {}, std::nullopt});
                if (e.kind == EventKind::SetPlayed)
                    record.hands.back().sets.push_back(
                        {static_cast<int>(Index(e.seat)), Codes(e.Cards())});
            }
        }
    }
    SeatState StateOf(Seat own) const {
        const MatchState& s = driver.State();
        SeatState st;
        st.hand = s.HandsPlayed() + 1;
        st.ownSeat = static_cast<int>(Index(own));
        st.remaining = Codes(s.Cards(own).hand.view());
        st.sets = record.hands.back().sets;
        st.totals = s.Totals();
        for (Seat seat : kPlayOrder) {
            if (s.Cards(seat).ready)
                st.ready.push_back(static_cast<int>(Index(seat)));
        }
        return st;
    }
};

// Taken back mid-hand: the model is the match as the seat may know it, whether the record
// holds every closed hand or not; and when the record cannot give the closed hands, the
// totals, the hand count and the next leader are still the server's. A record whose last closed
// hand lost its end (the connection dropped over it) still gives every hand's points.
TEST(SeatedMatch, TakenBackMidHandItIsTheMatchTheSeatMayKnow) {
    struct Case {
        const char* name;
        int sets;
        bool dropFirstHand;
        bool cutSecondHand;
    };
    for (const Case& c : {Case{"just dealt, whole record", 0, false, false},
                          Case{"mid-trick, whole record", 6, false, false},
                          Case{"last trick shown, whole record", 16, false, false},
                          Case{"mid-trick, a hand missing", 9, true, false},
                          Case{"mid-trick, the end of a hand missing", 3, false, true}}) {
        SCOPED_TRACE(c.name);
        Random deals(7);
        PlayedMatch m(deals);
        m.RunTo(3, c.sets);
        protocol::MatchJournal record = m.record;
        if (c.dropFirstHand)
            record.hands.erase(record.hands.begin());
        if (c.cutSecondHand)
            record.hands[1].sets.resize(10);
        Result<MatchState> seated = SeatedMatch(record, m.StateOf(Seat::Top));
        ASSERT_TRUE(seated) << seated.error();
        const MatchState& truth = m.driver.State();
        EXPECT_EQ(seated->HandsPlayed(), 2);
        EXPECT_EQ(seated->Totals(), truth.Totals());
        EXPECT_EQ(seated->PointsThisHand(), truth.PointsThisHand());
        EXPECT_EQ(seated->Leader(), truth.Leader());
        EXPECT_EQ(seated->Ranking(), truth.Ranking());
        if (!c.dropFirstHand) {
            for (int h = 1; h <= 2; ++h)
                EXPECT_EQ(seated->HandPoints(h), truth.HandPoints(h)) << h;
        }
        if (!c.dropFirstHand && !c.cutSecondHand) {
            EXPECT_EQ(Table(*seated), Table(m.driver.SeenBy(Seat::Top)));
        } else {
            for (int h = 1; h <= 2; ++h) {
                const SeatTotals& p = seated->HandPoints(h);
                EXPECT_EQ(p[0] + p[1] + p[2] + p[3], kPointsPerHand);
            }
        }
    }
}

// Back after the match ended, with a record that stops early (the connection was lost in its
// second hand, or the device was stopped then): the match is over on the server's totals, with
// the server's ranking and hand count, and every hand it holds whole as it was played.
TEST(SeatedMatch, BackAfterTheEndTheMatchIsOverAsOnTheServer) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        Random deals(seed);
        PlayedMatch m(deals);
        m.RunTo(kMaxHands + 1, 0);  // no such hand: to the end
        const MatchState& truth = m.driver.State();
        ASSERT_TRUE(truth.IsOver());
        protocol::MatchJournal record = m.record;
        record.hands.resize(2);
        record.hands[1].sets.resize(7);
        SeatState over;
        over.hand = truth.HandsPlayed();
        over.ownSeat = 1;
        over.totals = truth.Totals();
        Result<MatchState> seated = SeatedMatch(record, over);
        ASSERT_TRUE(seated) << seated.error();
        EXPECT_TRUE(seated->IsOver());
        EXPECT_EQ(seated->HandsPlayed(), truth.HandsPlayed());
        EXPECT_EQ(seated->Totals(), truth.Totals());
        EXPECT_EQ(seated->Ranking(), truth.Ranking());
        EXPECT_EQ(seated->HandPoints(1), truth.HandPoints(1));
    }
}

// Sitting the hand out (taken back while the seats arranged, or mid-trick): the sets heard are
// followed to the hand's end, which gives the hand's points and the totals the next hand
// starts from.
TEST(SeatedMatch, FollowingTheRestOfTheHandEndsOnTheMatchsTotals) {
    for (int sets : {0, 5}) {
        SCOPED_TRACE(sets);
        Random deals(11);
        PlayedMatch m(deals);
        m.RunTo(2, sets);
        Result<MatchState> seated = SeatedMatch(m.record, m.StateOf(Seat::Left));
        ASSERT_TRUE(seated) << seated.error();
        MatchState follower = *seated;
        m.RunTo(3, 0);
        const protocol::JournalHand& second = m.record.hands[1];
        for (std::size_t k = static_cast<std::size_t>(sets); k < second.sets.size(); ++k)
            ASSERT_TRUE(FollowSet(follower, second.sets[k].seat, second.sets[k].cards));
        ASSERT_TRUE(CloseHand(follower));
        EXPECT_EQ(follower.Phase(), MatchPhase::Deal);
        EXPECT_EQ(follower.HandsPlayed(), 2);
        EXPECT_EQ(follower.HandPoints(2), m.driver.State().HandPoints(2));
        EXPECT_EQ(follower.Totals(), m.driver.State().Totals());
        EXPECT_EQ(follower.Leader(), m.driver.State().Leader());
    }
}

// Sitting out after a drop, the device plays the seat's own turns from the seated match: a set
// of the size due from what the seat holds, which the rules take, in its turn only (the
// seats still arranging when it leads are ready first).
TEST(SeatedMatch, ASeatsTurnIsPlayedFromWhatItHolds) {
    struct Case {
        const char* name;
        int sets;
        Seat own;      // the seat to play
        Seat another;  // one that is not
    };
    for (const Case& c : {Case{"leading the hand, seats arranging", 0, Seat::Local, Seat::Top},
                          Case{"mid-trick", 2, Seat::Top, Seat::Left}}) {
        SCOPED_TRACE(c.name);
        Random deals(3);
        PlayedMatch m(deals);
        m.RunTo(1, c.sets);
        const int own = static_cast<int>(Index(c.own));
        Result<MatchState> seated = SeatedMatch(m.record, m.StateOf(c.own));
        ASSERT_TRUE(seated) << seated.error();
        EXPECT_FALSE(TurnSet(*seated, static_cast<int>(Index(c.another))));
        Result<std::vector<std::string>> set = TurnSet(*seated, own);
        ASSERT_TRUE(set) << set.error();
        EXPECT_EQ(set->size(), 3u);
        MatchState next = *seated;
        ASSERT_TRUE(FollowSet(next, own, *set));
        EXPECT_EQ(next.Turn(), seated->Phase() == MatchPhase::Arrange ? 1 : seated->Turn() + 1);
    }
}

// What the rules refuse changes nothing; a state that cannot be the seat's is refused.
TEST(SeatedMatch, RefusedSetsAndStatesChangeNothing) {
    Random deals(3);
    PlayedMatch m(deals);
    m.RunTo(1, 2);
    const SeatState st = m.StateOf(Seat::Local);
    Result<MatchState> seated = SeatedMatch(m.record, st);
    ASSERT_TRUE(seated) << seated.error();
    const int next = static_cast<int>(Index(seated->ToPlay()));
    const protocol::JournalSet& first = st.sets.front();
    struct Bad {
        const char* name;
        int seat;
        std::vector<std::string> cards;
    };
    // The local seat led and the right seat followed: the top seat is to play.
    ASSERT_EQ(next, static_cast<int>(Index(Seat::Top)));
    const std::vector<std::string> own(st.remaining.begin(), st.remaining.begin() + 3);
    for (const Bad& b :
         {Bad{"out of turn", 0, own}, Bad{"a card already played", next, first.cards},
          Bad{"no card", next, {"9-99", "1-2", "1-3"}}, Bad{"no seat", 7, first.cards}}) {
        SCOPED_TRACE(b.name);
        MatchState copy = *seated;
        EXPECT_FALSE(FollowSet(copy, b.seat, b.cards));
        EXPECT_EQ(copy, *seated);
    }
    SeatState shortHand = st;
    shortHand.remaining.pop_back();
    EXPECT_FALSE(SeatedMatch(m.record, shortHand));
    SeatState noSeat = st;
    noSeat.ownSeat = 4;
    EXPECT_FALSE(SeatedMatch(m.record, noSeat));
    MatchState midHand = *seated;
    EXPECT_FALSE(CloseHand(midHand));
}

}  // namespace
}  // namespace fs::test
