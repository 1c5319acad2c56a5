// A device's check of a server-run room's deals (online/DealCheck) and the files that keep a
// seat and a match record (online/SeatCredential, app/DataDirOnlineFiles).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/DataDirOnlineFiles.h"
#include "online/DealCheck.h"
#include "online/SeatCredential.h"
#include "platform/engine/DataDir.h"
#include "protocol/DealProof.h"
#include "support/SampleJournal.h"

namespace fs::test {
namespace {

// The index in this array is the seat number that DealCheck takes and that its failure texts name,
// so "seat 2" is u2.
std::array<protocol::JournalSeat, 4> Seats() {
    return {{{"u0", "A"}, {"u1", "B"}, {"u2", "C"}, {"u3", "D"}}};
}

// Feeds one honest sample hand to `check` as the server and the table would.
void Feed(DealCheck& check, const protocol::JournalHand& hand) {
    // The commitment goes in before any card, since a reveal is only accepted for a hand already
    // committed. No value returned means accepted. A failed ASSERT here leaves Feed only; the
    // calling test runs on.
    ASSERT_FALSE(check.Commit(hand.hand, hand.commitment));
    check.Dealt(hand.dealt);
    for (const protocol::JournalSet& set : hand.sets)
        check.Played(set.seat, set.cards);
}

TEST(DealCheck, AnHonestMatchVerifiesAndIsTheRecordVerifyReads) {
    // Three hands as seat 2 sees them, so the seat given to Start below has to be 2 as well, or
    // the dealt cards would belong to another seat.
    const protocol::MatchJournal sample = SampleJournal(3, 2);
    DealCheck check;
    check.Start("m-1", "room#7#", 2, Seats());
    for (const protocol::JournalHand& hand : sample.hands) {
        Feed(check, hand);
        EXPECT_FALSE(check.Reveal(hand.hand, hand.reveal->order, hand.reveal->secret));
        // A seat taken back hears the current commitment again.
        EXPECT_FALSE(check.Commit(hand.hand, hand.commitment));
    }
    check.Ranked(sample.ranking);
    EXPECT_TRUE(check.Failures().empty());
    // The record goes through its written text and back, so the verification below judges what a
    // reader of the saved file would get, not the structures in memory.
    protocol::ReadJournal read =
        protocol::ReadMatchJournal(protocol::WriteMatchJournal(check.Journal()));
    ASSERT_TRUE(read.journal) << read.error;
    EXPECT_TRUE(protocol::VerifyMatchJournal(*read.journal).empty());
    EXPECT_EQ(read.journal->hands.size(), 3u);
}

TEST(DealCheck, EachDishonestDealIsCaughtAtItsReveal) {
    // A copy, not a reference: the journal is a temporary, and a reference into its hands would
    // dangle after this line.
    const protocol::JournalHand honest = SampleJournal(1, 2).hands[0];
    struct Case {
        const char* name;
        std::function<void(protocol::JournalHand&)> change;  // what the device saw or was told
        std::string failure;
    };
    // The first two cases change what is revealed and leave the commitment alone, so the
    // commitment check fails. The last two leave order and secret intact, so that check passes and
    // the comparison of cards has to find the change. In the last case order[1] is 0-8, a card
    // that is not seat 0's. Each change must really alter the sample: the sixth character of the
    // secret must not already be f.
    const std::vector<Case> cases{
        {"another order revealed",
         [](protocol::JournalHand& h) { std::swap(h.reveal->order[0], h.reveal->order[1]); },
         "hand 1: the revealed deal does not match its commitment"},
        {"another secret revealed", [](protocol::JournalHand& h) { h.reveal->secret[5] = 'f'; },
         "hand 1: the revealed deal does not match its commitment"},
        {"own hand not the revealed one",
         [](protocol::JournalHand& h) { h.dealt[0] = h.reveal->order[0]; },
         "hand 1: the revealed deal does not give seat 2 the cards it was dealt"},
        {"a set of cards its seat was not dealt",
         [](protocol::JournalHand& h) { h.sets[0].cards[0] = h.reveal->order[1]; },
         "hand 1: seat 0 played 0-8, which the revealed deal did not give it"},
    };
    for (const Case& c : cases) {
        protocol::JournalHand hand = honest;
        c.change(hand);
        // A new check for each case, because failures accumulate and the list is compared whole:
        // one changed item must give exactly one failure.
        DealCheck check;
        check.Start("m-1", "room#7#", 2, Seats());
        Feed(check, hand);
        EXPECT_EQ(check.Reveal(1, hand.reveal->order, hand.reveal->secret), c.failure) << c.name;
        EXPECT_EQ(check.Failures(), std::vector<std::string>{c.failure}) << c.name;
        // The record keeps what was seen, so verify fails it the same way.
        EXPECT_EQ(protocol::VerifyMatchJournal(check.Journal()),
                  std::vector<std::string>{c.failure})
            << c.name;
    }
}

TEST(DealCheck, CommitmentsAndRevealsOutOfTurnAreFailures) {
    const protocol::MatchJournal sample = SampleJournal(2, 0);
    const protocol::JournalHand& one = sample.hands[0];
    DealCheck check;
    check.Start("m-1", "r", 0, Seats());
    // The refused reveal leaves no trace on hand 1 beyond its failure: the same hand is committed,
    // played and revealed normally further down.
    EXPECT_EQ(check.Reveal(1, one.reveal->order, one.reveal->secret),
              "hand 1: a reveal of a deal that was not committed");
    Feed(check, one);
    // Only a different commitment fails; repeating the same one is accepted. The first commitment
    // stays in force, which is why the honest reveal below still passes.
    EXPECT_EQ(check.Commit(1, sample.hands[1].commitment),
              "hand 1: a second, different commitment to the deal");
    // Hand 1 is the last one committed, so hand 2 is due and 3 skips it.
    EXPECT_EQ(check.Commit(3, sample.hands[1].commitment),
              "hand 3: committed out of order (hand 2 was due)");
    EXPECT_FALSE(check.Reveal(1, one.reveal->order, one.reveal->secret));
    EXPECT_EQ(check.Reveal(1, one.reveal->order, one.reveal->secret),
              "hand 1: the deal was revealed twice");
    // One failure each for the early reveal, the second commitment, the skipped hand and the
    // repeated reveal. The accepted calls in between add none.
    EXPECT_EQ(check.Failures().size(), 4u);
}

TEST(DealCheck, ASeatTakenBackCompletesItsHandAndResumesItsRecord) {
    const protocol::MatchJournal sample = SampleJournal(3, 1);
    // Hand 1 was saved before the device stopped; it missed hand 2 and comes back in hand 3
    // after five sets, holding its 13 cards less the one set it played.
    DealCheck before;
    before.Start("m-1", "r", 1, Seats());
    Feed(before, sample.hands[0]);
    ASSERT_FALSE(before.Reveal(1, sample.hands[0].reveal->order, sample.hands[0].reveal->secret));

    const protocol::JournalHand& three = sample.hands[2];
    DealCheck after;
    after.Start("m-1", "r", 1, Seats());
    // Resume follows a Start for the same match and carries over the finished hand 1, so the next
    // hand due is 2, as the failure just below shows.
    ASSERT_TRUE(after.Resume(before.Journal()));
    EXPECT_EQ(after.Commit(3, three.commitment), "hand 3: committed out of order (hand 2 was due)")
        << "only a device that was away misses hands";
    // Away is what lets the commitment to hand 3 through although hand 2 was never seen; the
    // identical call just before it was refused.
    after.Away();
    ASSERT_FALSE(after.Commit(3, three.commitment));
    const std::vector<protocol::JournalSet> sets(three.sets.begin(), three.sets.begin() + 5);
    // The seat's one set among the first five took the first three dealt cards, leaving 13 - 3 =
    // 10. Rejoined gets these ten and the five sets, and together they must account for the full
    // 13 cards that the reveal is checked against.
    std::vector<std::string> remaining(three.dealt.begin() + 3, three.dealt.end());
    after.Rejoined(3, sets, remaining);
    // Starts at 5 because Rejoined already supplied sets 0 to 4; feeding those again would enter
    // them twice.
    for (size_t k = 5; k < three.sets.size(); ++k)
        after.Played(three.sets[k].seat, three.sets[k].cards);
    EXPECT_FALSE(after.Reveal(3, three.reveal->order, three.reveal->secret));
    // Hands 1 and 3. The missed hand 2 gets no entry, and the verification accepts the gap.
    EXPECT_EQ(after.Journal().hands.size(), 2u);
    EXPECT_TRUE(protocol::VerifyMatchJournal(after.Journal()).empty());

    DealCheck other;
    // Room, seat and players are the same as in the saved record; only the match id differs, and
    // that alone makes Resume refuse.
    other.Start("m-2", "r", 1, Seats());
    EXPECT_FALSE(other.Resume(before.Journal())) << "another match's record";
}

TEST(SeatCredential, ReadsBackWhatItWroteAndNothingElse) {
    const SeatCredential c{"ws://127.0.0.1:9", "room#1#", std::string(64, 'a'), "0f"};
    std::optional<std::string> text = WriteSeatCredential(c);
    ASSERT_TRUE(text);
    EXPECT_EQ(ReadSeatCredential(*text), c);
    // The text keeps one field to a line, so a line break inside the room name would read back as
    // a key line of its own.
    EXPECT_FALSE(WriteSeatCredential({"ws://x", "a\nkey=" + std::string(64, 'b'), "k", ""}));
    const std::string good = *text;
    // Each text is the good one with a single defect. The 15 characters dropped are the length of
    // "foursets seat 2", and the 7 removed after "room=" are the whole of "room#1#".
    for (const std::string& bad : {
             std::string(), good.substr(0, good.size() - 1),            // cut short
             "foursets seat 2" + good.substr(15),                       // another version
             std::string(good).replace(good.find("key=") + 4, 1, "A"),  // not lowercase hex
             std::string(good).replace(good.find("room=") + 5, 7, ""),  // no room
         }) {
        EXPECT_FALSE(ReadSeatCredential(bad)) << bad;
    }
    // The id becomes a file name under matches/, so an empty one or one with a path separator is
    // refused. M1 shows that having no separator is not enough.
    for (auto [id, safe] : {std::pair{"0123abcdef", true}, std::pair{"", false},
                            std::pair{"../seat-credential", false}, std::pair{"a/b", false},
                            std::pair{"M1", false}}) {
        EXPECT_EQ(SafeRecordName(id), safe) << id;
    }
}

TEST(SeatCredential, TheDataDirectoryKeepsItForItsOwnerAlone) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "online_files_" + std::to_string(getpid());
    // The data directory is shared by the whole process, so the earlier one is remembered and put
    // back at the end for the tests that follow.
    const std::string was = DataDir::Get();
    DataDir::Set(dir);
    DataDirOnlineFiles files;
    ASSERT_TRUE(files.WriteCredential("secret\n"));
    EXPECT_EQ(files.ReadCredential(), "secret\n");
    struct stat st {};
    ASSERT_EQ(::stat(DataDir::File("seat-credential").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. 0600 is read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    files.RemoveCredential();
    EXPECT_FALSE(files.ReadCredential());

    ASSERT_TRUE(files.WriteRecord("abc", "{}\n"));
    EXPECT_EQ(files.RecordPath("abc"), dir + "/matches/abc.json");
    EXPECT_EQ(files.ReadRecord("abc"), "{}\n");
    EXPECT_FALSE(files.WriteRecord("../x", "{}\n")) << "a name from outside stays in matches/";
    std::filesystem::remove_all(dir);
    DataDir::Set(was);
}

}  // namespace
}  // namespace fs::test
