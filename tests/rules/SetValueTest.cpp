/*
 * Checks what a set of cards is worth and which kind it is called. Card codes, suit then rank with
 * the ace as 14, pass through Hand to SetValue or SetKindOf, and the result is compared with a
 * figure or name in the tables. The figures keep the kinds apart, from Troy down through Color
 * run, Run, Color and Pair to Indi.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/Cards.h"
#include "rules/SetValue.h"

namespace fs::test {
namespace {

struct ValueCase {
    // Becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* cards;  // in played order
    int value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class SetValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SetValueTest, ValuesTheSet) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(SetValue(Hand(c.cards)), c.value);
}

// The suited 4-3-2 gives 9 * 5000 = 45000 and A-K-Q 39 * 5000 = 195000, but A-3-2 stands above
// both at 200000. Without a common suit A-3-2 falls between A-K-Q and K-Q-J. Two fives below an
// ace count as Indi, not as a pair.
INSTANTIATE_TEST_SUITE_P(ThreeCards, SetValueTest,
                         ::testing::Values(ValueCase{"ThreeTwos", "0-2 1-2 2-2", 400000},
                                           ValueCase{"ThreeAces", "3-14 0-14 1-14", 2800000},
                                           ValueCase{"AceKingQueenSuited", "2-12 2-14 2-13",
                                                     195000},
                                           ValueCase{"FourThreeTwoSuited", "0-3 0-2 0-4", 45000},
                                           ValueCase{"AceThreeTwoSuited", "1-2 1-14 1-3", 200000},
                                           ValueCase{"AceKingQueen", "0-14 1-13 2-12", 7662},
                                           ValueCase{"AceThreeTwo", "0-3 1-14 2-2", 7152},
                                           ValueCase{"KingQueenJack", "0-11 1-13 2-12", 7111},
                                           ValueCase{"ColorAceKingJack", "3-11 3-14 3-13", 2061},
                                           ValueCase{"ColorFiveThreeTwo", "3-2 3-3 3-5", 652},
                                           ValueCase{"PairAces", "0-14 0-13 1-14", 573},
                                           ValueCase{"PairThrees", "0-3 1-3 2-2", 122},
                                           ValueCase{"AceFiveFiveIsIndi", "0-5 1-14 2-5", 57},
                                           ValueCase{"IndiAceKingJack", "0-14 1-13 2-11", 79},
                                           ValueCase{"IndiFiveThreeTwo", "0-5 1-3 2-2", 23}),
                         [](const auto& info) { return std::string(info.param.name); });

// A spare low card can add its rank: three fives and a two give 5 * 200000 + 2 = 1000002, yet
// A-3-2 with a second two stays at 7152. A higher fourth card can lower the kind: a suited 6-5-4
// below a king is worth only a plain run's 6809.
INSTANTIATE_TEST_SUITE_P(
    FourCards, SetValueTest,
    ::testing::Values(ValueCase{"TroyOfFivesAboveATwo", "0-5 1-5 2-5 0-2", 1000002},
                      ValueCase{"TroyBelowAnAceIsAPair", "0-14 1-5 2-5 3-5", 219},
                      ValueCase{"ColorRunInTheHighest", "2-9 2-8 2-7 0-2", 120002},
                      // The suit test falls on the card that sorts third: played order counts.
                      ValueCase{"ColorRunWithTheSuitedQueenThird", "2-14 2-13 2-12 0-12", 195012},
                      ValueCase{"RunWithTheOtherQueenThird", "2-14 2-13 0-12 2-12", 7674},
                      ValueCase{"AceThreeTwoSuitedAndATwo", "1-14 1-3 1-2 0-2", 200002},
                      ValueCase{"RunInTheHighest", "0-14 1-13 2-12 3-2", 7664},
                      ValueCase{"RunInTheLowest", "3-13 2-6 2-5 2-4", 6809},
                      ValueCase{"AceThreeTwoTwo", "0-14 1-3 2-2 3-2", 7152},
                      ValueCase{"AceAceThreeTwo", "0-14 1-14 2-3 3-2", 7703},
                      ValueCase{"ColorOfTheLowerThree", "0-2 1-11 1-9 1-2", 1554},
                      ValueCase{"ColorOfTheOuterCards", "1-14 0-10 1-7 1-2", 1400 + 500 + 7 + 2},
                      ValueCase{"PairHighest", "0-13 1-13 2-9 3-4", 533},
                      ValueCase{"PairMiddle", "0-13 1-9 2-9 3-4", 377},
                      ValueCase{"PairLowest", "0-13 1-11 2-4 3-4", 184},
                      ValueCase{"Indi", "0-13 1-11 2-8 3-4", 73}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetValue, OtherCountsAreWorthNothing) {
    EXPECT_EQ(SetValue(Hand("")), 0);
    EXPECT_EQ(SetValue(Hand("0-14 1-14")), 0);
    // Four aces among five cards still score nothing: no best four are picked out.
    EXPECT_EQ(SetValue(Hand("0-14 1-14 2-14 3-14 0-13")), 0);
}

}  // namespace
}  // namespace fs::test

namespace fs::test {
namespace {

// The kind shown under a set and in the trick's explanation follows the rule that valued it.
TEST(SetKindTest, NamesTheRuleThatValuedTheSet) {
    // Where several kinds fit, the rows fix which wins: 1-11 1-9 1-2 0-2 is a Color despite its
    // two twos, and A-A-3-2 a Run despite its aces.
    const std::pair<const char*, const char*> cases[] = {
        {"0-7 2-7 3-7", "Troy"},
        {"2-6 2-5 2-4", "Color run"},
        {"1-2 1-14 1-3", "Color run"},
        {"0-14 1-13 2-12", "Run"},
        {"0-3 1-14 2-2", "Run"},
        {"1-11 1-9 1-2", "Color"},
        {"0-13 2-13 3-5", "Pair"},
        {"3-14 1-5 0-5", "Indi"},
        {"3-14 1-9 0-4", "Indi"},
        {"0-5 1-5 2-5 3-2", "Troy"},
        {"0-5 1-5 2-5 3-14", "Pair"},
        {"3-13 2-6 2-5 2-4", "Run"},
        {"1-14 0-14 2-3 3-2", "Run"},
        {"1-11 1-9 1-2 0-2", "Color"},
        {"0-14 1-5 2-5 3-9", "Pair"},
        {"0-14 1-12 2-9 3-4", "Indi"},
        {"2-12 2-14 2-13 0-2", "Color run"},
    };
    for (const auto& [cards, kind] : cases) {
        const auto found = SetKindOf(Hand(cards));
        // Ends the test at a set without a kind, because the next check dereferences the optional.
        ASSERT_TRUE(found) << cards;
        EXPECT_STREQ(SetKindName(*found), kind) << cards;
    }
    // Two cards have no kind even when their ranks match, in line with their value of 0.
    EXPECT_FALSE(SetKindOf(Hand("0-7 2-7")));
}

}  // namespace
}  // namespace fs::test
