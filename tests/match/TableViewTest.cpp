// The offline table as a player sees it: what it shows is what its match holds, at every frame
// and whatever the frame's length, and a command the match refuses moves nothing and says why.
#include <algorithm>

#include "cards/CardDisplay.h"
#include "match/MatchFixture.h"
#include "screens/TablePanel.h"

namespace fs {
namespace {

using test::MatchFixture;

CardList Sorted(CardList cards) {
    std::sort(cards.begin(), cards.end());
    return cards;
}

CardList CardsUnder(const SceneObject* place) {
    CardList out;
    for (int i = 0; i < place->childCount(); ++i) {
        if (const auto* d = place->GetChild(i)->GetComponent<CardDisplay>())
            out.push_back(d->m_card);
    }
    return out;
}

template <std::size_t N>
CardList ListOf(const CardRow<N>& row) {
    return CardList(row.view().begin(), row.view().end());
}

// Why the table and its match disagree, or "" when they agree.
std::string Disagreement(GameManager& gm, UIManager& ui) {
    const MatchState& m = gm.Model();
    const bool trickShown = gm.m_driver.ShowsTrick();
    if (ui.Table().m_winnedArrowNextPanel->activeSelf() != trickShown)
        return trickShown ? "the trick taken is not shown" : "the arrow outlasts the trick";
    for (Seat s : kPlayOrder) {
        const Player& p = *gm.PlayerAt(s);
        const std::string seat = std::string(SeatName(s)) + ": ";
        if (Sorted(p.CardsInPlayOrder()) != Sorted(ListOf(m.Cards(s).hand)))
            return seat + "the hand shown is not the hand held";
        if (m.Phase() == MatchPhase::Arrange && p.m_ready != m.Cards(s).ready)
            return seat + "the ready mark is not the match's";
        // While a taken trick is shown its sets stay on the table; otherwise the table shows
        // the sets of the trick being played.
        if (!trickShown && CardsUnder(p.m_tablePosition) != ListOf(m.Cards(s).table))
            return seat + "the set on the table is not the one played";
    }
    return "";
}

class TableFrames : public MatchFixture, public ::testing::WithParamInterface<double> {};

// Frames of a display, of a slow machine, and longer than a bot's wait and the game speed.
TEST_P(TableFrames, TheTableShowsWhatItsMatchHoldsAtEveryFrame) {
    const double frame = GetParam();
    ui().PlayNowButton();
    std::string why;
    const bool done = RunUntil(
        [&] {
            if (ui().Table().m_readyGamePanel->activeInHierarchy()) {
                if (!game().m_autoMode)
                    ui().AutoPlayButton();
                ui().ReadyButton();
            }
            why = Disagreement(game(), ui());
            return !why.empty() || game().Model().HandsPlayed() >= 2;
        },
        2000, frame);
    ASSERT_TRUE(done) << "two hands were not played";
    ASSERT_EQ(why, "") << "at " << now() << " s, hand " << game().Model().HandsPlayed() + 1;
    // Each trick was shown and cleared before the next turn: the log of the table reads as at
    // the game's pace.
    const std::vector<std::string>& turns = log.Texts("----------------- Oyanayacak ");
    EXPECT_GE(turns.size(), 32u);
    bool trickShown = false;
    for (const auto& line : log.lines) {
        if (line.text.starts_with("wincards "))
            trickShown = true;
        if (line.text == "winned ")
            trickShown = false;
        if (line.text.starts_with("----------------- Oyanayacak ")) {
            EXPECT_FALSE(trickShown) << "a turn while a trick is shown, at " << line.time;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, TableFrames, ::testing::Values(0.016, 0.3, 2.5));

using TableCommands = MatchFixture;

// The match, as text, and what the table shows of the local seat.
struct Seen {
    std::string match;
    std::size_t held = 0;
    std::size_t onTable = 0;
    bool operator==(const Seen&) const = default;
};

TEST_F(TableCommands, ARefusedCommandMovesNothingAndSaysWhy) {
    ui().PlayNowButton();
    Player& local = *cards().m_player;
    const auto seen = [&] {
        return Seen{game().Model().ToText(), local.m_cardList.size(),
                    static_cast<std::size_t>(local.m_tablePosition->childCount())};
    };
    const Text& notice = *ui().Table().m_room.notice;
    const auto refused = [&](const char* what, const std::function<void()>& press,
                             const std::string& message) {
        const Seen before = seen();
        press();
        EXPECT_EQ(seen(), before) << what;
        EXPECT_EQ(notice.text, message) << what;
        EXPECT_TRUE(notice.object().activeSelf()) << what;
    };
    ASSERT_TRUE(RunUntil([&] { return ui().Table().m_readyGamePanel->activeInHierarchy(); }, 10));
    refused(
        "play while arranging", [&] { game().PlayPlayer(); }, "it is not the local seat's turn");

    ui().ReadyButton();
    EXPECT_FALSE(notice.object().activeSelf()) << "an accepted command clears the notice";
    EXPECT_TRUE(game().Model().Cards(Seat::Local).ready);
    refused(
        "ready twice", [&] { local.Ready(); },
        "the local seat has already declared its arrangement");

    // The local seat leads the first hand; the right seat is next.
    ASSERT_TRUE(RunUntil([&] { return ui().playButtonActive(); }, 20));
    ui().PlayButton();
    ASSERT_TRUE(RunUntil([&] { return game().Model().ToPlay() == Seat::Right; }, 10));
    refused(
        "play out of turn", [&] { game().PlayPlayer(); },
        "the local seat plays out of turn (the right seat is to play)");
}

TEST_F(TableCommands, ThePersonWhoLeavesIsPlayedByTheBotUntilTheTableCloses) {
    ui().PlayNowButton();
    ASSERT_TRUE(RunUntil([&] { return ui().Table().m_readyGamePanel->activeInHierarchy(); }, 10));
    game().LeaveMatch();
    // The bot readies the seat after its own wait, and the hand goes on without the person.
    ASSERT_TRUE(RunUntil([&] { return game().Model().Phase() == MatchPhase::Play; }, 10));
    EXPECT_TRUE(cards().m_player->m_ready);
    ASSERT_TRUE(RunUntil([&] { return game().Model().TricksTaken() >= 1; }, 60));
    EXPECT_EQ(Disagreement(game(), ui()), "");
}

}  // namespace
}  // namespace fs
