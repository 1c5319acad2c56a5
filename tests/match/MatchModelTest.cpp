// The match as a value: seeded random playouts on the model alone, the refusals of illegal
// steps, the text form and the settlement.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "cards/CardManager.h"
#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/ClassicPlayout.h"
#include "rules/Deal.h"
#include "rules/MatchState.h"
#include "rules/SetValue.h"

namespace fs {
namespace {

// The list keeps addresses after the loop, so it relies on CardContent::Pack() naming storage that
// lives on.
CardList Pack() {
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    return pack;
}

// The parsed code is dereferenced unchecked, so pass only codes of real cards, such as "3-14".
const Card* C(std::string_view code) {
    return CardManager::FindRealCard(Pack(), *CodeToCard(code));
}

// Checks that a step left the state sound and that its text reads back to it.
void ExpectSound(const MatchState& m, std::uint64_t seed) {
    // A failed ASSERT leaves this function alone and its caller runs on; SeededMatches looks at
    // HasFatalFailure for that reason.
    ASSERT_EQ(m.Fault(), "") << "seed " << seed << "\n" << m.ToText();
    Result<MatchState> back = MatchState::FromText(m.ToText());
    ASSERT_TRUE(back) << back.error() << "\n" << m.ToText();
    ASSERT_TRUE(*back == m) << "seed " << seed << "\n" << m.ToText();
}

// One seeded match: each seat arranges at random or with the classic rule, and plays its next
// set or a set drawn from anywhere in its hand. Every step is checked.
void PlayRandomMatch(std::uint64_t seed) {
    // Every choice below draws from this one generator, so a seed replays the same match. Adding,
    // removing or reordering a draw gives each seed a different match.
    Random rng(seed);
    MatchState m;
    const CardList pack = Pack();
    // Writing and reading back the text at every step is kept to one seed in sixteen. The other
    // seeds check the state with IsOk at each step and the text once, at the end of the match.
    const bool textEveryStep = seed % 16 == 0;
    auto check = [&] {
        if (textEveryStep) {
            ExpectSound(m, seed);
        } else {
            ASSERT_TRUE(m.IsOk()) << m.Fault();
        }
    };
    while (!m.IsOver()) {
        ASSERT_EQ(m.Phase(), MatchPhase::Deal);
        // Counts closed hands, so it is 0 during the first hand and serves as the index of the
        // hand in play.
        const int hand = m.HandsPlayed();
        ASSERT_LT(hand, kMaxHands);
        ASSERT_TRUE(m.Deal(DealRandom(pack, rng)));
        check();
        // The lead of a hand's first trick moves one seat along the play order per hand: hand
        // index 3 is led by the fourth seat, and index 4 gives 4 % 4 = 0, the first seat again.
        ASSERT_EQ(m.Leader(), kPlayOrder[static_cast<size_t>(hand) % 4]);
        for (Seat seat : kPlayOrder) {
            const auto held = m.Cards(seat).hand.view();
            // A copy, because held is a view into the model and Arrange is about to rewrite that
            // hand.
            CardList order(held.begin(), held.end());
            if (rng.Range(0, 2) == 0) {
                order = ArrangeHand(order);
            } else {
                // Shuffles from the back. With i = 13 the drawn place must lie in 0 to 12, so this
                // relies on Range leaving out its upper bound.
                for (size_t i = order.size(); i > 1; --i)
                    std::swap(order[i - 1], order[static_cast<size_t>(rng.Range(0, int(i)))]);
            }
            ASSERT_TRUE(m.Arrange(seat, order));
            check();
            EXPECT_TRUE(std::equal(order.begin(), order.end(), m.Cards(seat).hand.view().begin()));
        }
        // Cards each seat has laid down in this hand, measured by how much its hand shrinks and
        // not by the expected set size.
        std::array<int, 4> played{};
        for (int trick = 0; trick < 4; ++trick) {
            ASSERT_EQ(m.Phase(), MatchPhase::Play);
            const Seat leader = m.Leader();
            for (int k = 0; k < 4; ++k) {
                const Seat seat = m.ToPlay();
                // Turn order inside a trick starts at the trick's leader, who from the second
                // trick on is the winner of the one before, not the hand's first leader.
                ASSERT_EQ(seat, PlayAfter(leader, static_cast<size_t>(k)));
                const size_t before = m.Cards(seat).hand.size;
                if (rng.Range(0, 3) == 0) {
                    // Shuffling a copy of the whole hand and keeping its first SetSize() cards
                    // draws a set from any places, so PlaySet is tried with cards that need not
                    // lie together at the front.
                    CardList pick(m.Cards(seat).hand.view().begin(),
                                  m.Cards(seat).hand.view().end());
                    for (size_t i = pick.size(); i > 1; --i)
                        std::swap(pick[i - 1], pick[static_cast<size_t>(rng.Range(0, int(i)))]);
                    pick.resize(static_cast<size_t>(m.SetSize()));
                    ASSERT_TRUE(m.PlaySet(seat, pick));
                    EXPECT_TRUE(
                        std::equal(pick.begin(), pick.end(), m.Cards(seat).table.view().begin()));
                } else {
                    ASSERT_TRUE(m.PlayNext(seat));
                }
                // The hand size was read before the play, so the difference is 3 for a normal set
                // and 4 in the last trick.
                played[Index(seat)] += static_cast<int>(before - m.Cards(seat).hand.size);
                check();
            }
            ASSERT_EQ(m.Phase(), MatchPhase::Trick);
            // The winner is the best set, the earliest of the trick tie order among equals.
            int best = -1;
            // Worked out from the tables before TakeTrick, which moves those cards to the winner's
            // pile. The strict comparison below keeps the first seat of kTrickTieOrder among equal
            // values, and starting from -1 lets a set of value 0 count as well.
            Seat expected = Seat::Local;
            for (Seat seat : kTrickTieOrder) {
                const int v = SetValue(m.Cards(seat).table.view());
                if (v > best) {
                    best = v;
                    expected = seat;
                }
            }
            const size_t pileBefore = m.Cards(expected).pile.size;
            Result<Seat> winner = m.TakeTrick();
            ASSERT_TRUE(winner);
            ASSERT_EQ(*winner, expected);
            // Four sets of 3 cards make 12. The last trick has sets of 4 and makes 16, which is
            // how 3 + 3 + 3 + 4 uses up a hand of 13.
            EXPECT_EQ(m.Cards(expected).pile.size, pileBefore + (trick == 3 ? 16 : 12));
            EXPECT_EQ(m.Leader(), expected);
            check();
        }
        for (int n : played)
            ASSERT_EQ(n, 13);
        ASSERT_EQ(m.Phase(), MatchPhase::HandOver);
        // Totals and points are copied before EndHand, which adds the one to the other; read
        // afterwards they could not show that the sum is right.
        const SeatTotals before = m.Totals();
        const SeatTotals points = m.PointsThisHand();
        // The points of a hand are shared out between the seats but always add up to 220, whoever
        // wins the tricks.
        ASSERT_EQ(std::accumulate(points.begin(), points.end(), 0), 220);
        ASSERT_TRUE(m.EndHand());
        check();
        for (size_t i = 0; i < 4; ++i)
            ASSERT_EQ(m.Totals()[i], before[i] + points[i]);
        // HandPoints counts hands from 1 while hand counts from 0, so the first hand is looked up
        // as 1.
        ASSERT_EQ(m.HandPoints(hand + 1), points);
        // The match ends exactly when a total reaches 1000.
        const bool reached =
            std::any_of(m.Totals().begin(), m.Totals().end(), [](int t) { return t >= 1000; });
        ASSERT_EQ(m.IsOver(), reached);
    }
    ExpectSound(m, seed);
    // Damaged text is refused or, when it still reads, is a sound table that reads back.
    const std::string text = m.ToText();
    // Each round cuts up to five characters from a fresh copy of the text, at a place drawn from
    // the seed. A cut that runs past the end just takes fewer.
    for (int k = 0; k < 8; ++k) {
        std::string damaged = text;
        const size_t at = static_cast<size_t>(rng.Range(0, static_cast<int>(damaged.size())));
        const size_t len = static_cast<size_t>(rng.Range(1, 6));
        damaged.erase(at, len);
        Result<MatchState> r = MatchState::FromText(damaged);
        if (r) {
            ASSERT_TRUE(r->IsOk()) << damaged;
            // Compared with its own second reading and not with the damaged text, because a text
            // that still reads may be written back in a different form.
            ASSERT_EQ(r->ToText(), MatchState::FromText(r->ToText())->ToText());
        }
    }
    // The ranking: highest total first, ties in the order local, top, right, left.
    const auto ranking = m.Ranking();
    // Only neighbours are compared, which is enough to prove the order of all four. Equal totals
    // must also stand in the order of kRankingTieOrder.
    for (size_t r = 1; r < 4; ++r) {
        const int a = m.Totals()[Index(ranking[r - 1])];
        const int b = m.Totals()[Index(ranking[r])];
        ASSERT_GE(a, b);
        if (a == b) {
            auto pos = [](Seat s) {
                return std::find(kRankingTieOrder.begin(), kRankingTieOrder.end(), s);
            };
            ASSERT_LT(pos(ranking[r - 1]), pos(ranking[r]));
        }
    }
    const Settlement s = m.LocalSettlement(GameMode::Offline, 1500);
    // Places count from 1, so place 1 is ranking[0] and pay kPay[0], 8000.
    ASSERT_EQ(ranking[static_cast<size_t>(s.place - 1)], Seat::Local);
    constexpr std::array<int, 4> kPay{8000, 4000, 2000, 1000};
    ASSERT_EQ(s.pay, kPay[static_cast<size_t>(s.place - 1)]);
    ASSERT_EQ(s.won, s.place == 1);
    // Offline, the experience is the local seat's total unchanged; index 0 is the local seat.
    ASSERT_EQ(s.experience, m.Totals()[0]);
}

// 2,400 seeds in shards of 300, so that the shards run side by side.
class SeededMatches : public ::testing::TestWithParam<int> {};

// Shards do not overlap: parameter 0 runs seeds 1 to 300, parameter 1 runs 301 to 600 and
// parameter 7 ends at 2400. A shard stops at its first fatal failure, so the seed printed there is
// the one to replay.
TEST_P(SeededMatches, KeepEveryRule) {
    constexpr int kShard = 300;
    for (int i = 1; i <= kShard; ++i) {
        PlayRandomMatch(static_cast<std::uint64_t>(GetParam() * kShard + i));
        if (HasFatalFailure())
            return;
    }
}
INSTANTIATE_TEST_SUITE_P(MatchModel, SeededMatches, ::testing::Range(0, 8));

TEST(MatchModel, ClassicPlayoutPlaysTheAutomaticArrangementFromTheFront) {
    Random rng(99);
    MatchState m;
    ASSERT_TRUE(m.Deal(DealRandom(Pack(), rng)));
    const auto held = m.Cards(Seat::Top).hand.view();
    // Taken before PlayClassicHand plays the cards away. ArrangeHand must give the same order for
    // the same cards, since it is called again on the copy below.
    const CardList arranged = ArrangeHand(CardList(held.begin(), held.end()));
    // Copied between the deal and the play, so the copy still holds the full hands and can be
    // stepped through seat by seat.
    MatchState copy = m;
    ASSERT_TRUE(PlayClassicHand(m));
    EXPECT_EQ(m.HandsPlayed(), 1);
    // The same hand by hand: the top seat's first set is the front of its arrangement.
    for (Seat s : kPlayOrder) {
        const auto h = copy.Cards(s).hand.view();
        ASSERT_TRUE(copy.Arrange(s, ArrangeHand(CardList(h.begin(), h.end()))));
    }
    // Lets the seats ahead of the top one play their front sets, because PlayNext refuses a seat
    // whose turn it is not.
    while (copy.ToPlay() != Seat::Top)
        ASSERT_TRUE(copy.PlayNext(copy.ToPlay()));
    ASSERT_TRUE(copy.PlayNext(Seat::Top));
    EXPECT_TRUE(std::equal(arranged.begin(), arranged.begin() + 3,
                           copy.Cards(Seat::Top).table.view().begin()));
}

// A match dealt from a fixed table: each seat holds one suit (local clubs, right diamonds, top
// hearts, left spades), from the two up.
MatchState FixedDeal() {
    // Cuts the pack into four runs of 13, so it rests on the pack being sorted by suit and then by
    // rank. Index 1, the right seat, gets cards 13 to 25. The hands are indexed local, right, top,
    // left.
    std::array<CardList, 4> hands;
    const CardList pack = Pack();
    for (size_t s = 0; s < 4; ++s)
        hands[s] = CardList(pack.begin() + 13 * static_cast<long>(s),
                            pack.begin() + 13 * static_cast<long>(s + 1));
    MatchState m;
    EXPECT_TRUE(m.Deal(hands));
    return m;
}

// Runs a table of refusals from two starting points: dealt has cards but no arrangements, ready
// has every seat arranged as dealt, with the local seat to play. Each case works on its own copy,
// so cases cannot disturb each other and can be added in any order.
TEST(MatchModel, IllegalStepsAreRefusedAndChangeNothing) {
    MatchState dealt = FixedDeal();
    MatchState ready = dealt;
    for (Seat s : kPlayOrder) {
        const auto h = ready.Cards(s).hand.view();
        ASSERT_TRUE(ready.Arrange(s, CardList(h.begin(), h.end())));
    }
    const CardList clubs(dealt.Cards(Seat::Local).hand.view().begin(),
                         dealt.Cards(Seat::Local).hand.view().end());
    // Still 13 cards, with 0-2 standing in the place of 0-3, so a check of the count alone would
    // let it pass.
    CardList twiceTwo = clubs;
    twiceTwo[1] = twiceTwo[0];
    CardList withSpade = clubs;
    withSpade[0] = C("3-14");

    // Each case: legal steps that set it up, then the step that must be refused.
    using Step = std::function<std::string(MatchState&)>;
    // A setup returns "" when it worked; this one is for cases whose start needs no further step.
    auto none = [](MatchState&) { return std::string(); };
    // Turns results of different types into one text, "accepted" or the error, so that a step
    // wrongly allowed shows up as a plain mismatch.
    auto err = [](const auto& r) { return r.ok() ? std::string("accepted") : r.error(); };
    struct Case {
        const char* name;
        MatchState start;
        Step setup;
        Step step;
        std::string error;  // "" when only the refusal is checked
    };
    const Case cases[] = {
        {"a second arrangement after ready", ready, none,
         [&](MatchState& m) { return err(m.Arrange(Seat::Local, clubs)); },
         "no hand is being arranged"},
        {"arranged twice in the same deal", dealt,
         [&](MatchState& m) {
             // The setup's own step has to succeed, so "accepted" is turned into the "" that the
             // loop expects, and anything else stops the test as a broken setup.
             return err(m.Arrange(Seat::Local, clubs)) == "accepted" ? "" : "setup";
         },
         [&](MatchState& m) { return err(m.Arrange(Seat::Local, clubs)); },
         "the local seat has already declared its arrangement"},
        {"an arrangement with a card of another hand", dealt, none,
         [&](MatchState& m) { return err(m.Arrange(Seat::Local, withSpade)); },
         "the card 3-14 is not in the local hand"},
        {"an arrangement with a card twice", dealt, none,
         [&](MatchState& m) { return err(m.Arrange(Seat::Local, twiceTwo)); },
         "the card 0-2 is arranged twice"},
        {"a play before every seat is ready", dealt, none,
         [&](MatchState& m) { return err(m.PlayNext(Seat::Local)); }, "not every seat is ready"},
        {"a set out of turn", ready, none,
         [&](MatchState& m) { return err(m.PlayNext(Seat::Top)); },
         "the top seat plays out of turn (the local seat is to play)"},
        {"a card not in the hand", ready, none,
         [&](MatchState& m) {
             // Two clubs of the local hand and one diamond from the right seat's: the size is
             // right, so the refusal must come from the foreign card.
             const Card* set[] = {C("0-2"), C("0-3"), C("1-4")};
             return err(m.PlaySet(Seat::Local, set));
         },
         "the card 1-4 is not in the local hand"},
        {"a set of the wrong size", ready, none,
         [&](MatchState& m) {
             const Card* set[] = {C("0-2"), C("0-3")};
             return err(m.PlaySet(Seat::Local, set));
         },
         "a set of 2 cards, 3 expected"},
        {"a trick taken before four sets", ready,
         [&](MatchState& m) { return err(m.PlayNext(Seat::Local)) == "accepted" ? "" : "setup"; },
         [&](MatchState& m) { return err(m.TakeTrick()); }, "the trick is not complete"},
        {"a hand closed before it is played out", ready, none,
         [&](MatchState& m) { return err(m.EndHand()); }, "the hand is not played out"},
        {"a deal while a hand is in play", dealt, none,
         [&](MatchState& m) {
             Random rng(1);
             return err(m.Deal(DealRandom(Pack(), rng)));
         },
         "the hand in play is not closed"},
        {"a deal with a card twice", MatchState{}, none,
         [&](MatchState& m) {
             Random rng(1);
             auto hands = DealRandom(Pack(), rng);
             // The left seat's last card is replaced by the local seat's first. Each hand keeps 13
             // cards, so only a check for duplicates across hands can refuse the deal.
             hands[3][12] = hands[0][0];
             return err(m.Deal(hands));
         },
         ""},
        {"a deal of twelve cards", MatchState{}, none,
         [&](MatchState& m) {
             Random rng(1);
             auto hands = DealRandom(Pack(), rng);
             hands[2].pop_back();
             return err(m.Deal(hands));
         },
         "the top seat is dealt 12 cards, 13 expected"},
    };
    for (const Case& c : cases) {
        MatchState m = c.start;
        ASSERT_EQ(c.setup(m), "") << c.name;
        // Taken after the setup, so the comparison below covers the refused step alone.
        const MatchState before = m;
        const std::string got = c.step(m);
        EXPECT_NE(got, "accepted") << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(got, c.error) << c.name;
        }
        // A refusal must leave no partial change: a step has to check everything before it moves a
        // card.
        EXPECT_TRUE(m == before) << c.name;
        EXPECT_TRUE(m.IsOk()) << c.name;
    }
}

TEST(MatchModel, TheTrickGoesToTheBestSetAndTiesFollowLocalTopLeftRight) {
    // Each seat holds one suit: the four sets of a trick are color runs of equal ranks, so the
    // first trick is a four-way tie and goes to the local seat; then the local seat leads.
    MatchState m = FixedDeal();
    for (Seat s : kPlayOrder) {
        const auto h = m.Cards(s).hand.view();
        // FixedDeal goes from two up, so reading the hand backwards puts ace, king, queen in the
        // first set.
        CardList order(h.rbegin(), h.rend());  // ace down
        if (s == Seat::Top)
            std::swap(order[0], order[12]);  // top opens with 2, K, Q: a color only
        ASSERT_TRUE(m.Arrange(s, order));
    }
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(m.PlayNext(m.ToPlay()));
    // Local, left and right each lay ace, king, queen of one suit while top lays 2, K, Q, so the
    // tie order settles the trick and names the local seat first.
    Result<Seat> w = m.TakeTrick();
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, Seat::Local);
    // The winner takes the sets local, top, left, right, each in its played order.
    const auto pile = m.Cards(Seat::Local).pile.view();
    const std::vector<std::string> expected = {"0-14", "0-13", "0-12", "2-2",  "2-13", "2-12",
                                               "3-14", "3-13", "3-12", "1-14", "1-13", "1-12"};
    // Stops here on a different size, because the loop indexes expected by the pile's length.
    ASSERT_EQ(pile.size(), expected.size());
    for (size_t i = 0; i < pile.size(); ++i)
        EXPECT_EQ(CardToCode(*pile[i]), expected[i]) << i;
    // This first trick alone brings half of the 220 points of a hand.
    EXPECT_EQ(m.PointsThisHand()[Index(Seat::Local)], 110);
    EXPECT_EQ(m.Leader(), Seat::Local);
    EXPECT_EQ(m.ToPlay(), Seat::Local);
}

// A device that sees one hand (its own; the others face down) follows the dealer's model with
// the same steps and values every trick, hand and total alike; its checks hold at every step.
TEST(MatchModel, AFollowerThatSeesOneHandComputesTheDealersMatch) {
    // Two seeds with each seat as the one seen, so eight matches are followed to their end.
    for (std::uint64_t seed : {3u, 11u}) {
        for (Seat own : kPlayOrder) {
            Random rng(seed);
            const CardList pack = Pack();
            MatchState dealer, follower;
            while (!dealer.IsOver()) {
                const std::array<CardList, 4> deal = DealRandom(pack, rng);
                std::array<CardList, 4> seen;
                // A null card stands for one lying face down. The follower gets the right number
                // of cards for every seat but knows only those of its own.
                for (Seat s : kPlayOrder)
                    seen[Index(s)] = s == own ? deal[Index(s)] : CardList(kHandSize, nullptr);
                ASSERT_TRUE(dealer.Deal(deal));
                ASSERT_TRUE(follower.DealSeen(seen));
                for (Seat s : kPlayOrder) {
                    ASSERT_TRUE(dealer.Arrange(s, deal[Index(s)]));
                    // The others' arrangements are passed on as 13 nulls, so the follower learns
                    // that a seat is ready without learning its order.
                    ASSERT_TRUE(follower.Arrange(s, seen[Index(s)]));
                }
                while (dealer.Phase() != MatchPhase::HandOver) {
                    for (int k = 0; k < 4; ++k) {
                        const Seat s = dealer.ToPlay();
                        ASSERT_TRUE(dealer.PlayNext(s));
                        const auto t = dealer.Cards(s).table.view();
                        // The follower is told the cards that now lie on the dealer's table.
                        // PlayNext would not do, since it refuses a seat whose next set is face
                        // down.
                        ASSERT_TRUE(follower.PlaySet(s, CardList(t.begin(), t.end())));
                        ExpectSound(follower, seed);
                    }
                    Result<Seat> won = dealer.TakeTrick();
                    Result<Seat> followed = follower.TakeTrick();
                    // Each model works out the winner by itself; nothing but the played cards
                    // passes from dealer to follower.
                    ASSERT_TRUE(won && followed);
                    ASSERT_EQ(*won, *followed);
                }
                ASSERT_TRUE(dealer.EndHand());
                ASSERT_TRUE(follower.EndHand());
                ASSERT_EQ(follower.Totals(), dealer.Totals());
                ASSERT_TRUE(follower.IsOk()) << follower.Fault();
            }
            EXPECT_TRUE(follower.IsOver());
            EXPECT_EQ(follower.Ranking(), dealer.Ranking());
        }
    }
}

// The checks of a follower: a face-down seat may play only cards nobody shows, never from the
// front of its order, and the seen deal is still checked.
TEST(MatchModel, AFollowerRefusesWhatTheDealerCouldNotHavePlayed) {
    const CardList pack = Pack();
    // Local sees its own hand (clubs); right leads nothing: local leads the first hand.
    std::array<CardList, 4> seen{CardList(pack.begin(), pack.begin() + 13),
                                 CardList(kHandSize, nullptr), CardList(kHandSize, nullptr),
                                 CardList(kHandSize, nullptr)};
    MatchState m;
    std::array<CardList, 4> twice = seen;
    // The right seat now shows a club that the local seat shows too, so the duplicate must be
    // found even though most cards are unknown.
    twice[1][0] = pack[0];
    EXPECT_FALSE(m.DealSeen(twice));
    std::array<CardList, 4> shortHand = seen;
    shortHand[2].pop_back();
    EXPECT_FALSE(m.DealSeen(shortHand));
    EXPECT_FALSE(m.Deal(seen)) << "a full deal holds no face-down card";
    ASSERT_TRUE(m.DealSeen(seen));
    // Naming real cards for a face-down hand is refused, although these diamonds are shown by
    // nobody; the arrangement must be passed as nulls.
    EXPECT_FALSE(m.Arrange(Seat::Right, CardList(pack.begin() + 13, pack.begin() + 26)))
        << "the right seat's cards are not known here";
    for (Seat s : kPlayOrder)
        ASSERT_TRUE(m.Arrange(s, seen[Index(s)]));
    // Puts pack[0] to pack[2] on the table and gives the turn to the right seat. That leaves
    // pack[5] in the local hand and pack[0] on the table for the refusals below.
    ASSERT_TRUE(m.PlayNext(Seat::Local));
    const MatchState before = m;
    auto err = [](const Result<>& r) { return r.ok() ? std::string("accepted") : r.error(); };
    // A club the local seat still shows, one on the table, a set out of turn, the front of a
    // face-down order.
    EXPECT_EQ(err(m.PlaySet(Seat::Right, CardList{pack[13], pack[14], pack[5]})),
              "the card " + CardToCode(*pack[5]) + " is not in the right hand");
    EXPECT_EQ(err(m.PlaySet(Seat::Right, CardList{pack[13], pack[0], pack[14]})),
              "the card " + CardToCode(*pack[0]) + " is not in the right hand");
    // These cards could be the top seat's, as nobody shows them, so the turn is what refuses the
    // set.
    EXPECT_FALSE(m.PlaySet(Seat::Top, CardList{pack[13], pack[14], pack[15]}));
    EXPECT_FALSE(m.PlaySet(Seat::Right, CardList{pack[13], pack[13], pack[14]}));
    EXPECT_EQ(err(m.PlayNext(Seat::Right)), "the next set of the right seat is face down here");
    EXPECT_TRUE(m == before);
    // The same seat may play three cards not seen before: its face-down hand gives up three
    // places, 13 - 3 = 10, and the cards become known.
    ASSERT_TRUE(m.PlaySet(Seat::Right, CardList{pack[13], pack[14], pack[15]}));
    EXPECT_EQ(m.Cards(Seat::Right).hand.size, 10);
    EXPECT_TRUE(m.IsOk()) << m.Fault();
    // The text form keeps the face-down cards.
    Result<MatchState> back = MatchState::FromText(m.ToText());
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == m);
}

TEST(MatchModel, TextThatIsNoTableIsRefused) {
    Random rng(5);
    MatchState m;
    ASSERT_TRUE(m.Deal(DealRandom(Pack(), rng)));
    const std::string good = m.ToText();
    // Changes the first match alone and fails the test if there is none, so a change in the text
    // form cannot leave a case testing undamaged text.
    auto replaced = [&](std::string from, std::string to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const std::string firstCard = CardToCode(*m.Cards(Seat::Local).hand.view()[0]);
    const std::string secondCard = CardToCode(*m.Cards(Seat::Local).hand.view()[1]);
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "the phase, leader, turn and tricks lines are all needed"},
        {replaced("phase arrange", "phase dancing"), "line 1: unknown or repeated phase"},
        {replaced("leader local", "leader north"), "line 2: unknown or repeated leader"},
        {replaced("turn 0", "turn 9"), "line 3: a count from 0 to 4 expected once"},
        {replaced(" " + firstCard + " ", " 4-2 "), "line 5: \"4-2\" is no card of the pack"},
        {replaced(" " + firstCard + " ", " " + secondCard + " "),
         "not a table of this game: the card " + secondCard + " lies twice"},
        {replaced("seat left", "seat local"), "line 8: unknown or repeated seat"},
        {replaced("seat top waiting hand", "seat top waiting"), "line 7: \"hand\" expected"},
        {good.substr(0, good.size() - 1) + " table\n", "line 8: nothing may follow the pile"},
        {good + "points 1 100 100 10 10\n",
         "not a table of this game: hand 2 is not led by the right seat"},
        {good + "score 12\n", "line 9: unknown item \"score\""},
        {replaced("phase arrange", "phase play"),
         "not a table of this game: the local seat plays without an arrangement"},
    };
    for (const Case& c : cases) {
        Result<MatchState> r = MatchState::FromText(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
    // A closed hand whose points do not make 220, or a match going on past 1000.
    EXPECT_EQ(MatchState::FromText("phase deal\nleader right\nturn 0\ntricks 0\n"
                                   "points 1 100 100 10 0\nseat local waiting hand table pile\n"
                                   "seat right waiting hand table pile\nseat top waiting hand "
                                   "table pile\nseat left waiting hand table pile\n")
                  .error(),
              "not a table of this game: hand 1 gives 210 points");
}

// Checks ranking and settlement together on plain totals, with no match played.
TEST(MatchModel, SettlementFollowsPlaceModeAndFee) {
    struct Case {
        SeatTotals totals;  // local, right, top, left
        GameMode mode;
        int fee;
        Settlement expected;
    };
    // The first row ties local and top at 1040, and local ranks first. Online, the experience is
    // one and a half times the total with the fraction dropped: 1001 gives 1501. The online pay
    // shown for places 1, 2 and 4 keeps the offline proportions of 8 to 4 to 1: 5328, 2664 and
    // 666.
    const Case cases[] = {
        {{1040, 200, 1040, 0}, GameMode::Offline, 1500, {1, 8000, true, 1040}},
        {{995, 400, 1000, 300}, GameMode::Offline, 1500, {2, 4000, false, 995}},
        {{300, 1000, 400, 995}, GameMode::Offline, 1500, {4, 1000, false, 300}},
        {{1001, 0, 0, 0}, GameMode::Online, 1000, {1, 5328, true, 1501}},
        {{10, 1000, 20, 30}, GameMode::Online, 1000, {4, 666, false, 15}},
        {{500, 500, 1000, 500}, GameMode::Online, 1000, {2, 2664, false, 750}},
    };
    for (const Case& c : cases) {
        const auto ranking = RankSeats(c.totals);
        EXPECT_EQ(SettleLocal(ranking, c.totals[0], c.mode, c.fee), c.expected) << c.totals[0];
    }
    // Equal totals: local, top, right, left.
    EXPECT_EQ(RankSeats({7, 7, 7, 7}), kRankingTieOrder);
    // Three seats tie at 9 and keep the tie order among themselves, while the local seat, first in
    // that order, still comes last with 0.
    EXPECT_EQ(RankSeats({0, 9, 9, 9}),
              (std::array<Seat, 4>{Seat::Top, Seat::Right, Seat::Left, Seat::Local}));
}

}  // namespace
}  // namespace fs
