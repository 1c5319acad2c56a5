/*
 * Checks the card arrangement with fixed hands and their expected text, with each group finder on
 * its own, and with seeded random hands compared with a plain composition of the same finders.
 * Hands are written as card codes, turned into lists of pointers to the pack's records, and turned
 * back into text where a readable result is wanted. Because the lists hold pointers, two equal
 * lists name the same records in the same order, not merely cards of equal face. The log lines an
 * arrangement writes are checked too, captured for the length of a scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardContent.h"
#include "rules/Cards.h"

namespace fs::test {
namespace {

// The arranged hand with " | " between the sets of cards 1-3, 4-6, 7-9 and the rest.
std::string Sets(const CardList& cards) {
    std::string out;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // The separator goes before a card, so none trails: five cards give "a b c | d e". After
        // index 9 no further bar comes, however many cards follow.
        if (i > 0)
            out += (i == 3 || i == 6 || i == 9) ? " | " : " ";
        out += CardToCode(*cards[i]);
    }
    return out;
}

struct ArrangeCase {
    const char* name;
    const char* hand;
    const char* arranged;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name in failure
// messages instead of the bytes of the struct.
void PrintTo(const ArrangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrangeTest : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeTest, ArrangesTheHand) {
    const ArrangeCase& c = GetParam();
    CardList hand = Hand(c.hand);
    // The copy shows afterwards that arranging left the caller's list alone, its order included.
    CardList before = hand;
    EXPECT_EQ(Sets(ArrangeHand(hand)), c.arranged);
    EXPECT_EQ(hand, before);
}

// A code is suit, hyphen, rank: 0 clubs, 1 diamonds, 2 hearts, 3 spades, with 14 for the ace, so
// K♠ is 3-13. The lambda at the end makes the case name part of the test name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hands, ArrangeTest,
    ::testing::Values(
        // K♠ 7♥ 7♣ 9♦ 7♠ 5♥ 4♥ 6♥ Q♦ J♦ 2♣ 2♦ A♣: troy, color run, run, color.
        ArrangeCase{"Example1", "3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2 0-14",
                    "2-7 0-7 3-7 | 2-6 2-5 2-4 | 0-14 3-13 1-12 | 1-11 1-9 1-2 0-2"},
        // 4♣ 5♥ 8♠ 6♠ 2♠ 7♥ 6♥ 10♠ 4♠ 2♣ A♣ A♥ 4♦: troy, color run, color, pair.
        ArrangeCase{"Example2", "0-4 2-5 3-8 3-6 3-2 2-7 2-6 3-10 3-4 0-2 0-14 2-14 1-4",
                    "0-4 3-4 1-4 | 2-7 2-6 2-5 | 3-10 3-8 3-6 | 0-14 2-14 3-2 0-2"},
        // Four sevens: the first three in hand order are the troy, the fourth joins a color run.
        ArrangeCase{"FourOfARank", "0-7 3-8 1-7 2-7 3-6 3-7 0-2 1-4 2-9 0-11 1-13 2-3 0-5",
                    "0-7 1-7 2-7 | 3-8 3-7 3-6 | 0-5 1-4 2-3 | 1-13 0-11 2-9 0-2"},
        // The second king runs with the queen and jack; the rest in rank order, highest first.
        ArrangeCase{"RestInRankOrder", "3-4 0-6 1-13 0-14 2-4 3-2 0-10 3-11 2-13 1-9 0-12 3-7 0-8",
                    "2-13 0-12 3-11 | 0-10 1-9 0-8 | 3-7 3-4 3-2 | 0-14 1-13 0-6 2-4"},
        // Eleven cards: the last pair has no card left to complete it and stands alone.
        ArrangeCase{"PairAlone", "0-14 1-14 2-14 3-4 3-3 3-2 0-9 1-8 2-7 0-5 1-5",
                    "0-14 1-14 2-14 | 3-4 3-3 3-2 | 0-9 1-8 2-7 | 0-5 1-5"},
        // No ace-three-two group, of one suit or not.
        ArrangeCase{"NoAceLowRun", "0-14 0-3 0-2 1-14 2-3 3-2", "0-14 0-3 0-2 | 1-14 2-3 3-2"},
        ArrangeCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArrangeLog, WritesEveryLineOfTheWorkedExample) {
    ScopedLogCapture log;
    ArrangeHand(Hand("3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2 0-14"));
    // Each SORT line gives the step, the cards placed so far and the cards left, the last two
    // adding up to 13: 3 and 10 after the troy, 6 and 7 after the color run. Step 5 repeats 12 and
    // 1 because a single card holds no pair; step 6 places that card.
    EXPECT_EQ(log->Texts(),
              (std::vector<std::string>{"ERRR Contains", "ERRR Contains", "troy 3", "SORT 1 3 10",
                                        "SORT 2 6 7", "SORT 3 9 4", "FindColor 3", "SORT 4 12 1",
                                        "SORT 5 12 1", "SORT 6 13 0"}));
    EXPECT_EQ(log->Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log->Lines()[2].level, LogLevel::Debug);
}

TEST(ArrangeLog, ReportsAnInputThatIsNotThirteenCards) {
    ScopedLogCapture log;
    // The worked example without its last card. A short hand is reported as an error but still
    // comes back with all its twelve cards.
    CardList twelve = Hand("3-13 2-7 0-7 1-9 3-7 2-5 2-4 2-6 1-12 1-11 0-2 1-2");
    EXPECT_EQ(ArrangeHand(twelve).size(), 12u);
    EXPECT_EQ(log->Count("GetSortedCards HATALI!! un0 sor:12"), 1);
    EXPECT_EQ(log->Lines().back().level, LogLevel::Error);
}

using Finder = CardList (*)(const CardList&);

// One finder with its input. The found text lists the groups back to back in the order they are
// found, without bars, and leaves out the cards the finder does not take.
struct FinderCase {
    const char* name;
    Finder finder;
    const char* input;
    const char* found;
};

void PrintTo(const FinderCase& c, std::ostream* os) {
    *os << c.name;
}

class FinderTest : public ::testing::TestWithParam<FinderCase> {};

TEST_P(FinderTest, FindsTheGroups) {
    const FinderCase& c = GetParam();
    EXPECT_EQ(Codes(c.finder(Hand(c.input))), c.found);
}

// The order of the input matters in many cases. In PairScanAfterTheShrink the kings take 1-12 as
// their third card, which splits the queens, so 2-12 ends as the third card of the twos and 0-5
// stays out. In PairScanPassesTheQueens the kings take the ace, and the two queens are not
// reported although 0-2 is still there to complete them.
INSTANTIATE_TEST_SUITE_P(
    Finders, FinderTest,
    ::testing::Values(
        FinderCase{"TroyOfTheFirstThree", FindTroy, "0-7 1-7 2-7 3-7 0-2", "0-7 1-7 2-7"},
        FinderCase{"TroysInAnchorOrder", FindTroy, "0-2 1-9 0-9 1-2 2-2 2-9",
                   "0-2 1-2 2-2 1-9 0-9 2-9"},
        FinderCase{"TwoColorRunsOfOneSuit", FindColorRun, "2-4 2-9 2-6 2-7 2-5 2-8",
                   "2-9 2-8 2-7 2-6 2-5 2-4"},
        FinderCase{"ColorRunsInSuitOrder", FindColorRun, "2-4 2-3 2-2 0-14 0-13 0-12",
                   "0-14 0-13 0-12 2-4 2-3 2-2"},
        FinderCase{"NoColorRunAcrossSuits", FindColorRun, "0-9 1-8 0-7", ""},
        FinderCase{"NoAceLowColorRun", FindColorRun, "0-14 0-3 0-2", ""},
        FinderCase{"AceKingKingQueenIsNoRun", FindRun, "0-14 1-13 2-13 0-12", ""},
        FinderCase{"RunsFromTheHighestDown", FindRun, "1-9 3-11 0-10 2-12 1-13 0-14",
                   "0-14 1-13 2-12 3-11 0-10 1-9"},
        FinderCase{"ScanGoesOnAfterTheRun", FindRun, "2-8 3-11 0-10 1-9", "3-11 0-10 1-9"},
        FinderCase{"NoAceLowRun", FindRun, "0-14 1-3 2-2", ""},
        FinderCase{"EqualColorsEarlierSuitFirst", FindColor, "2-13 2-9 2-5 0-13 0-9 0-5",
                   "0-13 0-9 0-5 2-13 2-9 2-5"},
        FinderCase{"BestColorFirst", FindColor, "0-9 0-8 0-7 3-12 3-3 3-2",
                   "3-12 3-3 3-2 0-9 0-8 0-7"},
        FinderCase{"TwoColorsOfOneSuit", FindColor, "1-2 1-9 1-14 1-5 1-11 1-7",
                   "1-14 1-11 1-9 1-7 1-5 1-2"},
        FinderCase{"PairScanAfterTheShrink", FindPair, "0-2 0-13 1-12 0-5 1-13 2-12 1-2",
                   "0-13 1-13 1-12 0-2 1-2 2-12"},
        FinderCase{"PairScanPassesTheQueens", FindPair, "0-12 1-13 0-14 2-13 1-12 0-2",
                   "1-13 2-13 0-14"},
        FinderCase{"PairWithNoCardLeft", FindPair, "0-5 1-5", "0-5 1-5"},
        FinderCase{"IndiInStableRankOrder", FindIndi, "0-2 3-9 1-2 2-14 0-9",
                   "2-14 3-9 0-9 0-2 1-2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Divide, KeepsListOrder) {
    // Suit 3 is spades. The result keeps 2, ace, 7 as given and is not sorted by rank.
    EXPECT_EQ(Codes(Divide(Hand("3-2 0-5 3-14 3-7"), CardType::Spades)), "3-2 3-14 3-7");
}

TEST(Divide, ComparesByIdentity) {
    // A transient card of the same face is not the pack's record.
    CardList hand = Hand("0-7 1-7 2-7");
    Card copy = *hand[1];
    // The copy stands where the pack's own 1-7 would, and that record comes last. A troy takes the
    // first three sevens in list order, so its middle card must be the copy's address.
    CardList withCopy{hand[0], &copy, hand[2], hand[1]};
    CardList troy = FindTroy(withCopy);
    ASSERT_EQ(troy.size(), 3u);
    EXPECT_EQ(troy[1], &copy);
}

// The literal composition of the public finders, the way the arrangement is defined.
CardList ReferenceArrangement(const CardList& unsorted) {
    CardList working = unsorted;
    CardList arranged;
    for (Finder finder : {FindTroy, FindColorRun, FindRun, FindColor, FindPair, FindIndi}) {
        // Each finder sees only what the earlier ones left, so the order of the finders decides
        // which group gets a card that would fit several.
        CardList found = finder(working);
        arranged.insert(arranged.end(), found.begin(), found.end());
        // The test is against everything arranged so far. A record listed twice therefore leaves
        // the working list in both places once it is arranged, and the result can be shorter than
        // the input.
        std::erase_if(working, [&](const Card* c) { return ContainsCard(arranged, c); });
    }
    return arranged;
}

CardList RandomHand(Random& rng, int size) {
    CardList pack;
    for (const Card& c : CardContent::Pack())
        pack.push_back(&c);
    // A shuffle that stops after the first size places: place i swaps with a random place from i
    // to 51, the upper bound being exclusive. No record can come twice, and size must lie between
    // 0 and 52.
    for (int i = 0; i < size; ++i)
        std::swap(pack[i], pack[rng.Range(i, 52)]);
    pack.resize(size);
    return pack;
}

// Takes copies, so the callers' lists keep their order. Sorting by address has no meaning for the
// game but brings equal collections into equal order, and a card lost or doubled shows.
bool SameCards(CardList a, CardList b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

TEST(ArrangeRandom, EveryCardOnceAndAsTheFindersDefine) {
    // The fixed seed gives the same hands on each run, so a failing hand printed by its codes can
    // be met again.
    Random rng(20240613);
    for (int n = 0; n < 10000; ++n) {
        CardList hand = RandomHand(rng, 13);
        CardList arranged = ArrangeHand(hand);
        ASSERT_TRUE(SameCards(hand, arranged)) << Codes(hand);
        ASSERT_EQ(arranged, ReferenceArrangement(hand)) << Codes(hand);
    }
}

TEST(ArrangeRandom, AnyNumberOfCards) {
    Random rng(7);
    for (int n = 0; n < 2000; ++n) {
        // Sizes run from 0 to 52, so the empty hand and the whole pack are both possible.
        CardList hand = RandomHand(rng, rng.Range(0, 53));
        CardList arranged = ArrangeHand(hand);
        ASSERT_TRUE(SameCards(hand, arranged)) << Codes(hand);
        ASSERT_EQ(arranged, ReferenceArrangement(hand)) << Codes(hand);
    }
}

TEST(ArrangeRandom, TheQuietFormArrangesAlikeAndWritesNoLine) {
    Random rng(5);
    for (int n = 0; n < 500; ++n) {
        // The first 20 hands have any size up to the whole pack, the other 480 have thirteen
        // cards.
        CardList hand = RandomHand(rng, n < 20 ? rng.Range(0, 53) : 13);
        CardList loud;
        {
            // This capture ends with the inner block, before the next one begins, so the lines of
            // the loud form cannot be counted against the quiet one.
            ScopedLogCapture log;
            loud = ArrangeHand(hand);
            ASSERT_FALSE(log->Lines().empty());
        }
        ScopedLogCapture log;
        ASSERT_EQ(ArrangeHandQuietly(hand), loud) << Codes(hand);
        ASSERT_TRUE(log->Lines().empty()) << Codes(hand);
    }
}

TEST(ArrangeRandom, RecordsGivenTwice) {
    // Not a hand any more, but still arranged as the finders define, within and beyond the
    // room of a pack.
    Random rng(11);
    // Half the size is drawn and then doubled: 10 cards give 20, 26 give 52, and 40 give 80, more
    // than a pack holds.
    for (int size : {20, 52, 80}) {
        CardList hand = RandomHand(rng, size / 2);
        CardList twice = hand;
        twice.insert(twice.end(), hand.begin(), hand.end());
        // Only the second half is turned round, so a b c becomes a b c c b a and the two places of
        // a record lie at varying distances.
        std::reverse(twice.begin() + size / 2, twice.end());
        EXPECT_EQ(ArrangeHand(twice), ReferenceArrangement(twice)) << size;
    }
}

TEST(ArrangeRandom, TransientCardsOfTheSameFace) {
    // Distinct records, two of them of one face: still the finders' arrangement.
    Random rng(13);
    for (int n = 0; n < 200; ++n) {
        CardList hand = RandomHand(rng, 13);
        // The copy lives until the end of this pass, longer than the list that points to it is
        // used. If both draws give the same index, it merely replaces its own record.
        Card copy = *hand[static_cast<std::size_t>(rng.Range(0, 13))];
        hand[static_cast<std::size_t>(rng.Range(0, 13))] = &copy;
        ASSERT_EQ(ArrangeHand(hand), ReferenceArrangement(hand)) << Codes(hand);
    }
}

}  // namespace
}  // namespace fs::test
