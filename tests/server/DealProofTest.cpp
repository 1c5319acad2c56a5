/*
 * Checks a deal's commitment by itself, then a whole match record built on such commitments. A
 * commitment is made from a hand number, a pack order and a secret, and the later reveal must
 * reproduce it; the record stores both beside the cards each seat played. The checks report
 * trouble as text, with nullopt or an empty list meaning all is well. These tests compare most of
 * those texts in full, so rewording one in the protocol code breaks a row here. Most tables start
 * from valid data, damage it in one respect and name the outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "protocol/DealProof.h"
#include "protocol/MatchJournal.h"
#include "support/SampleJournal.h"

namespace fs::test {
namespace {

using namespace fs::protocol;

TEST(DealProof, PackCodesAreExactlyTheCardsOfThePack) {
    struct Case {
        const char* code;
        bool pack;
    };
    // Suits run from 0 to 3 and ranks from 2 to 14. "00-2" and "0-02" would give a card if read as
    // numbers, but are refused so that a card has a single spelling and can be compared as text.
    for (const Case& c :
         {Case{"0-2", true}, Case{"3-14", true}, Case{"2-10", true}, Case{"4-2", false},
          Case{"0-1", false}, Case{"0-15", false}, Case{"00-2", false}, Case{"0-02", false},
          Case{"-2", false}, Case{"0-", false}, Case{"a-b", false}, Case{"0--2", false},
          Case{"0-2 ", false}, Case{"", false}})
        EXPECT_EQ(IsPackCode(c.code), c.pack) << c.code;
    std::vector<std::string> pack = PackCodes();
    EXPECT_EQ(CheckPackOrder(pack), std::nullopt);
    // Counts distinct codes without relying on CheckPackOrder, which the line above has just used.
    EXPECT_EQ(std::set<std::string>(pack.begin(), pack.end()).size(), 52u);
}

TEST(DealProof, ShuffleAndSecretAreFreshEachTime) {
    std::vector<std::string> a = ShuffledPack(), b = ShuffledPack();
    EXPECT_EQ(CheckPackOrder(a), std::nullopt);
    EXPECT_NE(a, b);  // equal with probability 1/52!
    std::string s = NewDealSecret();
    EXPECT_EQ(s.size(), 64u);
    EXPECT_NE(s, NewDealSecret());
    EXPECT_FALSE(CommitDeal(1, a, s).empty());
}

TEST(DealProof, TheRevealOpensOnlyItsOwnCommitment) {
    const std::vector<std::string> order = PackCodes();
    const std::string secret = SampleSecret(3);
    const std::string commitment = CommitDeal(3, order, secret);
    ASSERT_EQ(commitment.size(), 64u);
    // The same inputs must give the same commitment: nothing random enters beyond the secret
    // passed in.
    EXPECT_EQ(commitment, CommitDeal(3, order, secret));
    EXPECT_EQ(CheckReveal(commitment, 3, order, secret), std::nullopt);

    std::vector<std::string> swapped = order;
    std::swap(swapped[0], swapped[1]);
    std::vector<std::string> doubled = order;
    // The order still has 52 entries, so the count is right and only the repeat can be reported.
    doubled[51] = doubled[0];
    std::string otherSecret = secret;
    // Still a lowercase hex digit, so the secret passes the check of its form and fails on the
    // commitment. This needs a sample secret whose digit 10 is not already 'f'.
    otherSecret[10] = 'f';
    struct Case {
        const char* name;
        int hand;
        std::vector<std::string> order;
        std::string secret;
        std::string why;
    };
    const std::string noMatch = "the revealed deal does not match its commitment";
    // The malformed rows would not match the commitment either. That they expect a more exact
    // reason fixes the order of the checks: form first, commitment last.
    for (const Case& c : {
             Case{"two cards swapped", 3, swapped, secret, noMatch},
             Case{"another hand", 4, order, secret, noMatch},
             Case{"another secret", 3, order, otherSecret, noMatch},
             Case{"short", 3, std::vector<std::string>(order.begin(), order.end() - 1), secret,
                  "the revealed deal holds 51 cards, not 52"},
             Case{"a card twice", 3, doubled, secret, "the revealed deal holds 0-2 twice"},
             Case{"no card", 3,
                  [&] {
                      auto o = order;
                      o[7] = "9-9";
                      return o;
                  }(),
                  secret, "the revealed deal holds \"9-9\", which is no card of the pack"},
             Case{"secret in capitals", 3, order,
                  [&] {
                      std::string s = secret;
                      s[0] = 'A';
                      return s;
                  }(),
                  "the revealed secret is not 64 lowercase hex digits"},
             Case{"secret short", 3, order, secret.substr(2),
                  "the revealed secret is not 64 lowercase hex digits"},
         }) {
        auto why = CheckReveal(commitment, c.hand, c.order, c.secret);
        ASSERT_TRUE(why) << c.name;
        EXPECT_EQ(*why, c.why) << c.name;
    }
}

TEST(MatchJournal, AnHonestRecordSurvivesWritingAndVerifies) {
    MatchJournal j = SampleJournal(3, 2);
    ReadJournal read = ReadMatchJournal(WriteMatchJournal(j));
    ASSERT_TRUE(read.journal) << read.error;
    // Comparing the written texts covers whatever the writer puts out, but would not notice a
    // field that it leaves out.
    EXPECT_EQ(WriteMatchJournal(*read.journal), WriteMatchJournal(j));
    // Four seats each play a set in each of four tricks: 4 * 4 = 16.
    EXPECT_EQ(read.journal->hands[2].sets.size(), 16u);
    EXPECT_TRUE(VerifyMatchJournal(*read.journal).empty());
    j.ownSeat = -1;  // a record kept by no seat checks the deal and the sets alone
    EXPECT_TRUE(VerifyMatchJournal(j).empty());
}

TEST(MatchJournal, SaysWhichHandFailsAndWhy) {
    using Failures = std::vector<std::string>;
    // Each change returns the failures it must cause.
    struct Case {
        const char* name;
        // Edits the journal in place and returns the expected failures, since some of the texts
        // name a card picked from that journal.
        std::function<Failures(MatchJournal&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"deal changed after the commitment",
              [](MatchJournal& j) {
                  std::swap(j.hands[1].reveal->order[0], j.hands[1].reveal->order[1]);
                  return Failures{"hand 2: the revealed deal does not match its commitment"};
              }},
             {"own hand is not the revealed one",
              [](MatchJournal& j) {
                  // The reveal still opens its commitment here; only the record's own note of the
                  // dealt cards disagrees with it.
                  j.hands[0].dealt[4] = j.hands[0].reveal->order[0];
                  return Failures{
                      "hand 1: the revealed deal does not give seat 1 the cards it was dealt"};
              }},
             {"a set the seat was not dealt",
              [](MatchJournal& j) {
                  // Sets lie in playing order, four to a trick, so index 4 is seat 0 in the second
                  // trick and index 5 is seat 1.
                  std::string card = j.hands[1].sets[4].cards[0];  // seat 0's
                  j.hands[1].sets[5].cards[0] = card;              // played by seat 1
                  return Failures{"hand 2: seat 1 played " + card +
                                  ", which the revealed deal did not give it"};
              }},
             {"a card played twice",
              [](MatchJournal& j) {
                  // The card is one that seat 0 really holds, so only its second use is wrong.
                  std::string card = j.hands[0].sets[0].cards[0];
                  j.hands[0].sets[4].cards[0] = card;  // seat 0 again, next trick
                  return Failures{"hand 1: seat 0 played " + card + " twice"};
              }},
             {"never revealed",
              [](MatchJournal& j) {
                  j.hands[0].reveal.reset();
                  return Failures{"hand 1: the deal was never revealed"};
              }},
             {"hands out of order",
              [](MatchJournal& j) {
                  // The entries now carry the numbers 2, 1. The first is accepted, as a record
                  // need not begin at hand 1; the second fails because numbers must rise. Failures
                  // name the hand's own number, not its position.
                  std::swap(j.hands[0], j.hands[1]);
                  return Failures{"hand 1: it comes after hand 2"};
              }},
             {"a hand missed while away",
              [](MatchJournal& j) {
                  // Only hand 2 is left, and a gap in the numbers is no failure.
                  j.hands.erase(j.hands.begin());
                  return Failures{};
              }},
             {"a hand twice",
              [](MatchJournal& j) {
                  // The numbers become 1, 2, 2: an equal number is refused just as a lower one is.
                  j.hands.push_back(j.hands[1]);
                  return Failures{"hand 2: it comes after hand 2"};
              }},
             {"two hands fail",
              [](MatchJournal& j) {
                  // Picks a digit that surely differs from the present one, whatever the sample's
                  // commitment begins with.
                  j.hands[0].commitment[0] = j.hands[0].commitment[0] == '0' ? '1' : '0';
                  j.hands[1].reveal->secret = SampleSecret(9);
                  // Both hands are listed, in record order: a failed hand does not end the
                  // verification.
                  return Failures{"hand 1: the revealed deal does not match its commitment",
                                  "hand 2: the revealed deal does not match its commitment"};
              }},
         }) {
        // A fresh journal for each case, so that one case's damage cannot leak into the next.
        MatchJournal j = SampleJournal(2, 1);
        Failures expected = c.change(j);
        EXPECT_EQ(VerifyMatchJournal(j), expected) << c.name;
    }
}

TEST(MatchJournal, ADamagedFileIsRefusedWithItsReason) {
    const std::string good = WriteMatchJournal(SampleJournal(1, 0));
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        // If `from` is not in the text, find gives npos and replace throws, so a change in the
        // written format cannot quietly turn a row into a test of the undamaged record.
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        // Only the start is compared, because what follows "not JSON: " is left open here.
        std::string startOfError;
    };
    for (const Case& c : {
             Case{"cut short", good.substr(0, good.size() / 2), "not JSON: "},
             Case{"empty", "", "not JSON: "},
             Case{"an array", "[1, 2]", "the record is not an object"},
             Case{"another kind of file", replaced("foursets match", "notes"),
                  "not a match record"},
             Case{"a later version", replaced("\"version\": 1", "\"version\": 2"),
                  "record version 2 is not known"},
             Case{"no hands", replaced("\"hands\"", "\"hand_list\""),
                  "the record: field 'hands' is missing"},
             Case{"seat out of range", replaced("\"own_seat\": 0", "\"own_seat\": 7"),
                  "the record: field 'own_seat' is no seat (7)"},
             Case{"a card that is a number", replaced("\"dealt\": [", "\"dealt\": [5, "),
                  "hand entry 1: field 'dealt' holds something other than texts"},
         }) {
        ReadJournal read = ReadMatchJournal(c.text);
        EXPECT_FALSE(read.journal) << c.name;
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the error begins with the expected text.
        EXPECT_EQ(read.error.rfind(c.startOfError, 0), 0u) << c.name << ": " << read.error;
    }
}

}  // namespace
}  // namespace fs::test
