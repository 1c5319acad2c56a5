#include <gtest/gtest.h>

#include <cstdint>

#include "cards/CardDisplay.h"
#include "platform/engine/Widgets.h"
#include "rules/Arrangement.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/StrongArrangement.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/PlayerAI.h"
#include "support/TableFixture.h"

namespace fs {
namespace {

class Seat : public test::TableFixture {
  protected:
    // Deals and moves every card object into its hand, as the deal animation would.
    void DealIntoHands() {
        cards().DistributeCards();
        for (int s = 0; s < 4; ++s) {
            for (SceneObject* c : seat(s).m_cardList)
                c->SetParent(seat(s).m_cardPosition);
        }
    }
    const Card* Pack(int suit, int rank) { return &CardContent::Pack()[suit * 13 + rank - 2]; }
};

TEST_F(Seat, PlaysThreeThreeThreeThenFour) {
    DealIntoHands();
    SeatEvents::Unregister(SeatEvents::Current());  // the seat alone, without a match
    Player& p = seat(1);
    CardList order = p.CardsInPlayOrder();
    size_t taken = 0;
    for (size_t expected : {3u, 3u, 3u, 4u}) {
        EXPECT_FALSE(p.IsFinish());
        p.PlayCard();
        ASSERT_EQ(p.m_tablePosition->childCount(), static_cast<int>(expected));
        for (size_t i = 0; i < expected; ++i) {
            auto* d = p.m_tablePosition->GetChild(static_cast<int>(i))->GetComponent<CardDisplay>();
            EXPECT_EQ(d->m_card, order[taken + i]);
            EXPECT_EQ(d->image()->sprite, d->m_card->m_sprite);  // face up
        }
        taken += expected;
        // Clear the table place as the end of a trick would.
        while (p.m_tablePosition->childCount() > 0)
            p.m_tablePosition->GetChild(0)->SetParent(p.m_handPosition);
    }
    EXPECT_TRUE(p.IsFinish());
    EXPECT_EQ(audio.PlayCount("m_slideAudio"), 4);
}

TEST_F(Seat, MoreThanThirteenCardsIsLoggedAndKept) {
    CardList fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen.push_back(&CardContent::Pack()[i]);
    seat(0).AddCardsInDeck(fourteen);
    cards().InstantiateCards();
    EXPECT_EQ(seat(0).CardsInPlayOrder().size(), 14u);
    EXPECT_EQ(log->Count("DECK ERRRO"), 1);
    seat(0).AddCardsInDeck({fourteen.begin(), fourteen.begin() + 13});
    EXPECT_EQ(log->Count("DECK ERRRO"), 1);
}

TEST_F(Seat, ClosingTheHandTurnsTheReadyMarkerCyan) {
    Player& p = seat(2);
    p.m_ready = true;
    p.ResetDeck();
    EXPECT_FALSE(p.m_ready);
    EXPECT_EQ(p.m_readyImage->color, (Color{0, 1, 1, 1}));
}

// A set the match took from another device is found by suit and rank among the seat's cards
// (transient copies, as decoded from the wire) and moved onto the table.
TEST_F(Seat, RemoteSetIsMatchedBySuitAndRank) {
    DealIntoHands();
    Player& p = seat(1);
    const Card* a = p.CardsInPlayOrder()[0];
    const Card* b = p.CardsInPlayOrder()[5];
    const Card* c = p.CardsInPlayOrder()[7];
    p.SetPlayCard({*a, *b, *c});
    EXPECT_EQ(log->Count("SetPlayCard OK"), 1);
    EXPECT_EQ(log->Count("buldu kart ", true), 3);
    EXPECT_EQ(log->Count("buldu kart " + CardToCode(*a)), 1);
    ASSERT_EQ(p.m_tablePosition->childCount(), 3);
    EXPECT_EQ(p.m_tablePosition->GetChild(0)->GetComponent<CardDisplay>()->m_card, a);
    EXPECT_EQ(p.m_cardList.size(), 10u);
    EXPECT_EQ(audio.PlayCount("m_slideAudio"), 0);
}

TEST_F(Seat, WonCardsMoveToTheWonPileLater) {
    DealIntoHands();
    std::vector<CardDisplay*> won;
    for (auto [suit, rank] : {std::pair{0, 10}, {1, 5}, {2, 3}, {3, 2}}) {
        for (int s = 0; s < 4; ++s) {
            for (SceneObject* obj : seat(s).m_cardList) {
                auto* d = obj->GetComponent<CardDisplay>();
                if (d->m_card == Pack(suit, rank))
                    won.push_back(d);
            }
        }
    }
    ASSERT_EQ(won.size(), 4u);
    Player& p = seat(0);
    p.WinCards(won);
    EXPECT_EQ(p.m_myWinHand.size(), 4u);
    EXPECT_EQ(log->Count("wincards 4"), 1);
    EXPECT_EQ(p.m_handPosition->childCount(), 0);
    p.Winned();
    EXPECT_EQ(p.m_handPosition->childCount(), 4);
    p.Winned();  // already there: they stay
    EXPECT_EQ(p.m_handPosition->childCount(), 4);
}

TEST_F(Seat, AdoptingAnOrderMovesVisibleCardsButRelabelsHiddenOnes) {
    DealIntoHands();
    // The local seat (a controller): card objects are reordered in the hand.
    Player& local = seat(0);
    const CardList dealt = local.CardsInPlayOrder();
    CardList reversed(dealt.rbegin(), dealt.rend());
    local.SortedDeck(reversed);
    EXPECT_EQ(local.CardsInPlayOrder(), reversed);
    EXPECT_EQ(local.m_cardPosition->GetChild(0)->GetComponent<CardDisplay>()->m_card, reversed[0]);

    // A bot seat: objects stay where they are and carry the new cards.
    Player& bot = seat(1);
    std::vector<SceneObject*> objects = bot.m_cardList;
    const CardList botDealt = bot.CardsInPlayOrder();
    CardList botReversed(botDealt.rbegin(), botDealt.rend());
    bot.SortedDeck(botReversed);
    EXPECT_EQ(bot.m_cardList, objects);
    EXPECT_EQ(bot.CardsInPlayOrder(), botReversed);
}

TEST_F(Seat, ReadyFixesThePlayingOrderFromTheHand) {
    DealIntoHands();
    table.gameManager->m_gameMode = GameMode::Offline;
    Player& p = seat(0);
    // A drag moved the first card to the end before ready.
    SceneObject* first = p.m_cardPosition->GetChild(0);
    first->SetAsLastSibling();
    p.Ready();
    EXPECT_EQ(p.m_cardList.back(), first);
    EXPECT_TRUE(p.GetReady());
    EXPECT_EQ(p.m_readyImage->color, (Color{0, 1, 0, 1}));
    // Dragging after ready changes the picture, not the sets.
    p.m_cardPosition->GetChild(0)->SetAsLastSibling();
    EXPECT_EQ(p.m_cardList.back(), first);
}

TEST_F(Seat, StakeCoinsFlyOnlyAtTheStartOfAMatch) {
    SceneObject* pile = table.uiManager->Table().m_coinInTable;
    table.uiManager->StartCoinAnimation();  // the score sheets are not open yet
    driver.RunUntil([] { return false; }, 5);
    EXPECT_EQ(pile->childCount(), 1);

    cards().ResetDecks();  // the match opens its score sheets
    table.uiManager->StartCoinAnimation();
    driver.RunUntil([] { return false; }, 5);
    EXPECT_EQ(pile->childCount(), 1 + 4 * 3);
    EXPECT_TRUE(pile->GetChild(5)->GetComponent<Image>()->enabled);
}

TEST_F(Seat, BotsArrangeAtTheirLevelTheStrongOneWithASeedOfTheGamesSource) {
    DealIntoHands();
    table.gameManager->m_gameMode = GameMode::Offline;
    Player& classic = seat(1);  // right: last in the trick tie order
    Player& strong = seat(2);   // top: second in it
    const CardList classicHand = classic.CardsInPlayOrder();
    const CardList strongHand = strong.CardsInPlayOrder();
    auto* classicBot = classic.object().AddComponent<PlayerAI>();
    auto* strongBot = strong.object().AddComponent<PlayerAI>();
    strongBot->m_level = BotLevel::Strong;
    strongBot->m_tieRank = 1;

    // The draws the two bots make as they start: the wait of each, the strong one's seed.
    Random source = Random::Default();
    source.Range(0.5f, 1.5f);
    source.Range(0.5f, 1.5f);
    const std::uint64_t seed = source.NextU64();
    classicBot->StartAI();
    strongBot->StartAI();
    driver.RunUntil([&] { return classic.m_ready && strong.m_ready; }, 2);
    // Only the classic bot's own arrangement writes the arrangement's lines.
    EXPECT_EQ(log->Count("SORT 6 ", true), 1);

    EXPECT_EQ(classic.CardsInPlayOrder(), ArrangeHand(classicHand));
    const CardList best = StrongArrangement(strongHand, 1, seed).Best();
    EXPECT_EQ(strong.CardsInPlayOrder(), best);
    EXPECT_NE(best, ArrangeHand(strongHand));
}

TEST_F(Seat, InfoAndTurnReachTheScreenAndTheDriver) {
    seat(1).SetPlayerInfo("CPU 1", nullptr);
    EXPECT_EQ(seat(1).m_playerNickname, "CPU 1");
    EXPECT_EQ(log->Count("Player SetPlayerInfo CPU 1"), 1);
    EXPECT_TRUE(table.uiManager->Table().Profile(fs::Seat::Right).group->activeSelf());
    EXPECT_EQ(table.uiManager->Table().Profile(fs::Seat::Right).nickname->text, "CPU 1");
    EXPECT_FALSE(
        table.uiManager->Table().Profile(fs::Seat::Top).group->activeSelf());  // no name yet

    seat(0).ActivatePlay();  // the local seat: the play button opens
    EXPECT_EQ(log->Count("player ActivatePlay"), 1);
    EXPECT_TRUE(table.uiManager->Table().m_playButton->interactable);
}

}  // namespace
}  // namespace fs
