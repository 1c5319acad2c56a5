/*
 * Checks the fixed card pack, the point values, the sorting of a hand and the text codes for
 * cards. The tests rely on the order of the pack, suit by suit with ranks rising from 2 to 14, to
 * pick cards by index. Lists hold pointers into that pack, whereas a decoded card is a separate
 * value with only suit and rank.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rules/Card.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"

namespace fs {
namespace {

TEST(CardModel, PackHoldsEachSuitAndRankOnceWith220Points) {
    const auto& pack = CardContent::Pack();
    std::set<std::pair<int, int>> seen;
    int points = 0;
    for (const Card& c : pack) {
        seen.insert({c.Suit(), c.Rank()});
        points += c.Points();
        EXPECT_GE(c.Rank(), 2);
        EXPECT_LE(c.Rank(), 14);
        EXPECT_TRUE(c.m_sprite);
    }
    EXPECT_EQ(seen.size(), 52u);
    // Each suit has five cards worth 10 (ten to ace) and a five worth 5, which makes 55.
    EXPECT_EQ(points, 4 * 55);
}

TEST(CardModel, PointValuesByRank) {
    struct Case {
        CardNumber rank;
        int points;
    };
    const Case cases[] = {{CardNumber::nA, 10}, {CardNumber::nK, 10},  {CardNumber::nQ, 10},
                          {CardNumber::nJ, 10}, {CardNumber::n10, 10}, {CardNumber::n9, 0},
                          {CardNumber::n5, 5},  {CardNumber::n2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(CardContent::PointsOf(c.rank)), c.points)
            << static_cast<int>(c.rank);
    }
    EXPECT_EQ(static_cast<int>(CardNumber::nJ), 11);
    EXPECT_EQ(static_cast<int>(CardNumber::nA), 14);
}

TEST(CardModel, RankOrderIsStableAndHighestFirst) {
    const auto& p = CardContent::Pack();
    // Suit 2, rank 5 is at index 2 * 13 + 3 = 29.
    auto card = [&](int suit, int rank) { return &p[suit * 13 + (rank - 2)]; };
    CardList hand{card(2, 5), card(0, 14), card(3, 5), card(1, 5), card(0, 2), card(3, 14)};
    CardList sorted = RankOrder(hand);
    // The fives keep the order they had in the hand, suits 2, 3, 1, which an unstable sort could
    // change.
    EXPECT_EQ(sorted,
              (CardList{card(0, 14), card(3, 14), card(2, 5), card(3, 5), card(1, 5), card(0, 2)}));
    EXPECT_EQ(hand[0], card(2, 5));  // the input is untouched
}

TEST(CardCodes, EveryCardRoundTrips) {
    for (const Card& c : CardContent::Pack()) {
        std::string code = CardToCode(c);
        auto back = CodeToCard(code);
        ASSERT_TRUE(back) << code;
        EXPECT_TRUE(back->SameFace(c));
        EXPECT_EQ(back->Points(), 0);  // transient: suit and rank only
        EXPECT_FALSE(back->m_sprite);
    }
    EXPECT_EQ(CardToCode(CardContent::Pack()[51]), "3-14");
    EXPECT_EQ(CardToCode(CardContent::Pack()[0]), "0-2");
}

TEST(CardCodes, ListsAndBadElements) {
    const auto& p = CardContent::Pack();
    EXPECT_EQ(ListToString(CardList{&p[8], &p[51]}), (std::vector<std::string>{"0-10", "3-14"}));
    auto ok = StringToList({"2-10", "0-2"});
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)[0].Rank(), 10);

    // Signs are refused along with missing numbers and trailing characters; a plain integer parser
    // would take 3--14 as 3 and -14.
    for (const char* bad : {"", "3", "3-", "-14", "a-b", "3-1x", "3--14", "+3-14", "3-+4"}) {
        EXPECT_FALSE(CodeToCard(bad)) << bad;
    }
    // One bad element refuses the whole list, even though 0-2 is valid.
    EXPECT_FALSE(StringToList({"0-2", "x"}));
    // Whole numbers outside the pack decode, and are caught by the pack check.
    auto odd = CodeToCard("7-99");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(IsPackFace(*odd));
}

}  // namespace
}  // namespace fs
