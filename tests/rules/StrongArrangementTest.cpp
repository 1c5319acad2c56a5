#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardContent.h"
#include "rules/Cards.h"
#include "rules/ClassicPlayout.h"
#include "rules/PlayOrder.h"
#include "rules/Seat.h"
#include "rules/SetValue.h"
#include "rules/StrongArrangement.h"

namespace fs::test {
namespace {

// Few samples keep the debug build quick; the figures are exact for whatever was sampled.
constexpr int kSamples = 150;

// The cards of one suit with the given ranks, in that order.
CardList Suit(int suit, std::initializer_list<int> ranks) {
    CardList out;
    for (int rank : ranks)
        out.push_back(&CardContent::Pack()[static_cast<std::size_t>(suit * 13 + rank - 2)]);
    return out;
}

// The points of one hand played out on the match model; the play orders and the points are in
// the trick tie order (local, top, left, right).
std::array<int, 4> HandPoints(const std::array<std::span<const Card* const>, 4>& inTieOrder) {
    std::array<CardList, kSeatCount> bySeat;
    for (std::size_t i = 0; i < 4; ++i)
        bySeat[Index(kTrickTieOrder[i])] = CardList(inTieOrder[i].begin(), inTieOrder[i].end());
    const Result<SeatTotals> taken = PointsOfHand(bySeat);
    EXPECT_TRUE(taken) << taken.error();
    std::array<int, 4> out{};
    for (std::size_t i = 0; taken && i < 4; ++i)
        out[i] = (*taken)[Index(kTrickTieOrder[i])];
    return out;
}

constexpr std::initializer_list<int> kUp{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr std::initializer_list<int> kDown{14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2};

struct HandPointsCase {
    const char* name;
    std::array<bool, 4> down;  // seat plays its suit from the ace down
    std::array<int, 4> points;
};

void PrintTo(const HandPointsCase& c, std::ostream* os) {
    *os << c.name;
}

class HandPointsTest : public ::testing::TestWithParam<HandPointsCase> {};

// Every seat holds one whole suit, played from the two up or from the ace down. Sets of equal
// ranks have equal values whatever their suit, so ties decide many tricks.
TEST_P(HandPointsTest, TakesEachTrickByValueThenTieOrder) {
    const HandPointsCase& c = GetParam();
    std::array<CardList, 4> orders;
    for (int seat = 0; seat < 4; ++seat)
        orders[seat] = Suit(seat, c.down[seat] ? kDown : kUp);
    std::array<int, 4> points = HandPoints({orders[0], orders[1], orders[2], orders[3]});
    EXPECT_EQ(points, c.points);
    int sum = 0;
    for (int p : points)
        sum += p;
    EXPECT_EQ(sum, 220);
}

INSTANTIATE_TEST_SUITE_P(
    Deals, HandPointsTest,
    ::testing::Values(
        // Four equal sets in every trick: the first seat of the tie order keeps them all.
        HandPointsCase{"AllTiesToTheFirst", {false, false, false, false}, {220, 0, 0, 0}},
        // Three equal A-K-Q, J-10-9: the first of them; 8-9-10 and J-Q-K-A win the others.
        HandPointsCase{"TiesToTheEarliestOfThree", {false, true, true, true}, {65, 155, 0, 0}},
        // A-K-Q and J-10-9 beat 2-3-4 and 5-6-7; 8-7-6 and 5-4-3-2 lose to 8-9-10 and J-Q-K-A.
        HandPointsCase{"OneSeatDown", {false, false, true, false}, {155, 0, 65, 0}},
        // Two seats tie with A-K-Q and J-10-9: the earlier of them takes both tricks.
        HandPointsCase{"TwoSeatsDown", {false, false, true, true}, {110, 0, 110, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// `count` seeded random 13-card hands.
std::vector<CardList> RandomHands(int count, std::uint64_t seed) {
    Random rng(seed);
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    std::vector<CardList> hands;
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < 13; ++i)
            std::swap(pack[static_cast<std::size_t>(i)],
                      pack[static_cast<std::size_t>(rng.Range(i, 52))]);
        hands.emplace_back(pack.begin(), pack.begin() + 13);
    }
    return hands;
}

// The mean points of `order` over the search's own samples, each hand played out in full.
double PlayedOut(const StrongArrangement& strong, const CardList& order, int tieRank) {
    long long sum = 0;
    for (const std::array<CardList, 3>& others : strong.Samples()) {
        std::array<std::span<const Card* const>, 4> seats;
        for (int place = 0, k = 0; place < 4; ++place)
            seats[place] = place == tieRank ? std::span<const Card* const>(order)
                                            : std::span<const Card* const>(others[k++]);
        sum += HandPoints(seats)[static_cast<std::size_t>(tieRank)];
    }
    return static_cast<double>(sum) / static_cast<double>(strong.Samples().size());
}

std::int64_t BestFourValue(std::span<const Card* const> set) {
    CardList cards(set.begin(), set.end());
    std::sort(cards.begin(), cards.end());
    int best = 0;
    do {
        best = std::max(best, SetValue(cards));
    } while (std::next_permutation(cards.begin(), cards.end()));
    return best;
}

TEST(StrongArrangement, PlaysTheBestOrderOfItsOwnSamples) {
    const std::vector<CardList> hands = RandomHands(8, 77);
    for (std::size_t h = 0; h < hands.size(); ++h) {
        const CardList& hand = hands[h];
        const int tieRank = static_cast<int>(h % 4);
        SCOPED_TRACE("hand " + Codes(hand) + " at tie place " + std::to_string(tieRank));
        StrongArrangement strong(hand, tieRank, 1000 + h, kSamples);
        const CardList& best = strong.Best();
        ASSERT_TRUE(std::is_permutation(best.begin(), best.end(), hand.begin(), hand.end()));
        ASSERT_EQ(strong.Samples().size(), static_cast<std::size_t>(kSamples));

        // The figure of the tables is the mean of the hands played out, for any order.
        EXPECT_DOUBLE_EQ(strong.BestExpectedPoints(), strong.ExpectedPoints(best));
        const CardList classic = ArrangeHand(hand);
        for (const CardList& order : {best, classic, hand})
            EXPECT_DOUBLE_EQ(strong.ExpectedPoints(order), PlayedOut(strong, order, tieRank));
        EXPECT_GE(strong.BestExpectedPoints(), strong.ExpectedPoints(classic));

        // No exchange of two cards between sets does better, and the four-card set is played
        // in its best order.
        for (std::size_t i = 0; i < 13; ++i) {
            for (std::size_t j = i + 1; j < 13; ++j) {
                if (i / 3 == j / 3 && i < 9)
                    continue;
                CardList swapped = best;
                std::swap(swapped[i], swapped[j]);
                EXPECT_LE(strong.ExpectedPoints(swapped), strong.BestExpectedPoints());
            }
        }
        EXPECT_EQ(SetValue(SetOfTrick(best, 3)), BestFourValue(SetOfTrick(best, 3)));
    }
}

// The best of all 1,201,200 play orders, summed from the figures of their sets, the four-card
// set in its best order.
double BestOfAllOrders(const StrongArrangement& strong, const CardList& hand) {
    std::array<std::vector<double>, 4> figure;
    for (auto& f : figure)
        f.assign(1u << 13, 0.0);
    for (unsigned mask = 0; mask < (1u << 13); ++mask) {
        CardList set;
        for (std::size_t i = 0; i < 13; ++i) {
            if (mask & (1u << i))
                set.push_back(hand[i]);
        }
        if (set.size() == 3) {
            for (int trick = 0; trick < 3; ++trick)
                figure[static_cast<std::size_t>(trick)][mask] = strong.SetFigure(trick, set);
        } else if (set.size() == 4) {
            std::sort(set.begin(), set.end());
            double best = 0;
            do {
                best = std::max(best, strong.SetFigure(3, set));
            } while (std::next_permutation(set.begin(), set.end()));
            figure[3][mask] = best;
        }
    }
    const unsigned all = (1u << 13) - 1;
    auto triples = [](unsigned from) {
        std::vector<unsigned> out;
        for (unsigned m = from;; m = (m - 1) & from) {
            if (std::popcount(m) == 3)
                out.push_back(m);
            if (m == 0)
                break;
        }
        return out;
    };
    double best = -1;
    long long orders = 0;
    for (unsigned a : triples(all)) {
        for (unsigned b : triples(all ^ a)) {
            for (unsigned c : triples(all ^ a ^ b)) {
                best = std::max(
                    best, figure[0][a] + figure[1][b] + figure[2][c] + figure[3][all ^ a ^ b ^ c]);
                ++orders;
            }
        }
    }
    EXPECT_EQ(orders, 1201200);
    return best;
}

TEST(StrongArrangement, FindsTheBestOfAllOrders) {
    const std::vector<CardList> hands = RandomHands(4, 31);
    for (std::size_t h = 0; h < hands.size(); ++h) {
        StrongArrangement strong(hands[h], static_cast<int>(h), h, kSamples);
        EXPECT_NEAR(strong.BestExpectedPoints(), BestOfAllOrders(strong, hands[h]), 1e-9);
    }
}

TEST(StrongArrangement, SameSeedSameChoice) {
    const CardList hand = RandomHands(1, 5).front();
    StrongArrangement a(hand, 2, 42, kSamples);
    StrongArrangement b(hand, 2, 42, kSamples);
    EXPECT_EQ(a.Best(), b.Best());
    EXPECT_EQ(a.BestExpectedPoints(), b.BestExpectedPoints());
    EXPECT_EQ(a.Samples(), b.Samples());
    StrongArrangement c(hand, 2, 43, kSamples);
    EXPECT_NE(a.Samples(), c.Samples());
}

struct ObviousCase {
    const char* name;
    const char* hand;
    int lowest;   // every set is worth at least this
    int highest;  // and below this
};

void PrintTo(const ObviousCase& c, std::ostream* os) {
    *os << c.name;
}

class StrongObviousTest : public ::testing::TestWithParam<ObviousCase> {};

TEST_P(StrongObviousTest, MakesEverySetOfTheBestKind) {
    const ObviousCase& c = GetParam();
    for (int tieRank : {0, 3}) {
        StrongArrangement strong(Hand(c.hand), tieRank, 9, kSamples);
        for (int trick = 0; trick < 4; ++trick) {
            int value = SetValue(SetOfTrick(strong.Best(), trick));
            EXPECT_GE(value, c.lowest) << Codes(strong.Best());
            EXPECT_LT(value, c.highest) << Codes(strong.Best());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, StrongObviousTest,
    ::testing::Values(
        // Four troys and a two (dealt mixed up): a troy in every set.
        ObviousCase{"FourTroys", "0-14 1-13 2-12 3-11 0-2 1-14 2-13 3-12 0-11 2-14 3-13 0-12 1-11",
                    400000, 2800100},
        // A whole suit: a color run in every set, the four-card one in its three highest.
        ObviousCase{"WholeSuit", "3-9 3-2 3-14 3-6 3-11 3-4 3-13 3-7 3-3 3-12 3-10 3-5 3-8", 45000,
                    400000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fs::test
