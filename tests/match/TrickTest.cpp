#include <gtest/gtest.h>

#include "cards/CardDisplay.h"
#include "match/Settlement.h"
#include "platform/engine/Widgets.h"
#include "rules/CardCode.h"
#include "screens/UIManager.h"
#include "support/TableFixture.h"

namespace fs {
namespace {

class Trick : public test::TableFixture {
  protected:
    Trick() { table.gameManager->m_orderList.clear(); }  // every seat has played
    // Lays `codes` as the played set of a seat's table place.
    std::vector<CardDisplay*> Play(SceneObject* place, std::vector<std::string> codes) {
        std::vector<CardDisplay*> out;
        for (const std::string& code : codes) {
            const Card* card = CardManager::FindRealCard(cards().m_cards, *CodeToCard(code));
            SceneObject* obj = scene.Instantiate(*table.cardTemplate, place);
            obj->SetActive(true);
            auto* d = obj->GetComponent<CardDisplay>();
            d->m_card = card;
            out.push_back(d);
        }
        return out;
    }
    GameManager& gm() { return *table.gameManager; }
};

TEST_F(Trick, HighestSetTakesAllCardsInEvaluationOrder) {
    // local: indi; top: a pair of kings; left: a run; right: a pair of kings of equal value.
    auto local = Play(gm().m_playerTable, {"0-2", "1-7", "2-9"});
    auto top = Play(gm().m_playerUpTable, {"0-13", "1-13", "2-4"});
    auto left = Play(gm().m_playerLeftTable, {"3-8", "2-7", "1-6"});
    auto right = Play(gm().m_playerRightTable, {"3-13", "2-13", "3-4"});
    gm().CalculateWinner();
    Player& winner = *cards().m_playerLeft;  // run 8-7-6 (4356) beats the pairs (524)
    std::vector<CardDisplay*> expected;
    for (auto* set : {&local, &top, &left, &right})
        expected.insert(expected.end(), set->begin(), set->end());
    EXPECT_EQ(winner.m_myWinHand, expected);
    EXPECT_EQ(winner.m_handScore, 10 + 10 + 10 + 10);  // K K, K K
    EXPECT_EQ(gm().m_orderList, (std::vector<Player*>{cards().m_playerLeft, cards().m_player,
                                                      cards().m_playerRight, cards().m_playerUp}));
    EXPECT_TRUE(table.uiManager->m_winnedArrowNextPanel->activeSelf());
    EXPECT_NEAR(table.uiManager->m_winnedArrowNextPanel->localEulerAngles().z, 270, 1e-3);
    EXPECT_EQ(audio.PlayCount("m_winAudio"), 0);  // the local seat did not win
}

TEST_F(Trick, TiesGoToTheEarlierSeatLocalTopLeftRight) {
    // Equal pairs at top and right: top wins even though right could have played first.
    Play(gm().m_playerTable, {"0-2", "1-7", "2-9"});
    Play(gm().m_playerUpTable, {"0-13", "1-13", "2-4"});
    Play(gm().m_playerLeftTable, {"3-3", "2-5", "1-9"});
    Play(gm().m_playerRightTable, {"3-13", "2-13", "3-4"});
    gm().CalculateWinner();
    EXPECT_EQ(cards().m_playerUp->m_myWinHand.size(), 12u);
    EXPECT_EQ(gm().m_orderList, (std::vector<Player*>{cards().m_playerUp, cards().m_playerLeft,
                                                      cards().m_player, cards().m_playerRight}));
    EXPECT_NEAR(table.uiManager->m_winnedArrowNextPanel->localEulerAngles().z, 180, 1e-3);
}

TEST_F(Trick, FourCardSetsAndOddCountsOnTheTable) {
    struct Case {
        std::vector<std::string> cards;
        int value;
    };
    const Case cases[] = {
        {{"0-14", "1-5", "2-5", "3-5"}, 219},
        {{"0-5", "1-5", "2-5", "3-2"}, 1000002},
        {{"1-11", "1-9", "1-2", "0-2"}, 1554},
        {{"3-13", "2-6", "2-5", "2-4"}, 6809},
        {{"0-2", "1-3"}, 0},
    };
    for (const Case& c : cases) {
        SceneObject* place = scene.CreateObject("place");
        Play(place, c.cards);
        EXPECT_EQ(GameManager::CalculateScore(place), c.value) << c.cards[0];
    }
}

TEST_F(Trick, LocalWinPlaysTheWinSound) {
    Play(gm().m_playerTable, {"0-14", "1-14", "2-14"});
    Play(gm().m_playerUpTable, {"0-2", "1-7", "2-9"});
    Play(gm().m_playerLeftTable, {"0-3", "1-8", "2-10"});
    Play(gm().m_playerRightTable, {"0-4", "1-9", "2-11"});
    gm().CalculateWinner();
    EXPECT_EQ(audio.PlayCount("m_winAudio"), 1);
    EXPECT_NEAR(table.uiManager->m_winnedArrowNextPanel->localEulerAngles().z, 0, 1e-3);
}

TEST_F(Trick, RankingTiesFollowLocalTopRightLeft) {
    struct Case {
        std::array<int, 4> totals;  // local, top, right, left
        std::array<int, 4> order;   // indices into local, top, right, left
        bool over;
    };
    const Case cases[] = {
        {{995, 1000, 400, 300}, {1, 0, 2, 3}, true},
        {{999, 999, 999, 999}, {0, 1, 2, 3}, false},
        {{1040, 1040, 0, 0}, {0, 1, 2, 3}, true},
        {{100, 200, 200, 1200}, {3, 1, 2, 0}, true},
    };
    for (const Case& c : cases) {
        std::vector<Player*> seats{cards().m_player, cards().m_playerUp, cards().m_playerRight,
                                   cards().m_playerLeft};
        for (int i = 0; i < 4; ++i)
            seats[i]->m_score = {c.totals[i]};
        std::vector<Player*> ranking = RankByTotal(seats);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ranking[i], seats[c.order[i]]) << c.totals[0];
        EXPECT_EQ(MatchIsOver(ranking), c.over);
    }
    EXPECT_EQ(PayForPlace(1, 1500), 8000);
    EXPECT_EQ(PayForPlace(4, 1500), 1000);
    EXPECT_EQ(PayForPlace(1, 1000), 5328);
    EXPECT_EQ(PayForPlace(4, 1000), 666);
}

TEST_F(Trick, HandOrderRotatesWithTheHandCount) {
    for (int g = 0; g < 5; ++g) {
        gm().m_gameCount = g;
        gm().SetMainOrderList();
        EXPECT_EQ(gm().m_orderList.front(), gm().m_orderDefaultList[g % 4]) << g;
    }
}

}  // namespace
}  // namespace fs

namespace fs {
namespace {

class RemoteTable : public Trick {};

TEST_F(RemoteTable, SimulatedValuingTakesTheTrickButLeavesTheOrder) {
    gm().m_orderList = {cards().m_playerRight};  // whatever the master holds: untouched here
    Play(gm().m_playerTable, {"0-14", "1-14", "2-14"});
    Play(gm().m_playerUpTable, {"0-2", "1-7", "2-9"});
    Play(gm().m_playerLeftTable, {"0-3", "1-8", "2-10"});
    Play(gm().m_playerRightTable, {"0-4", "1-9", "2-11"});
    gm().CalculateSimulate();
    EXPECT_EQ(log->Count("CalculateSimulate"), 1);
    EXPECT_EQ(cards().m_player->m_myWinHand.size(), 12u);
    EXPECT_EQ(gm().m_orderList, (std::vector<Player*>{cards().m_playerRight}));
    EXPECT_EQ(audio.PlayCount("m_winAudio"), 0);
    EXPECT_TRUE(table.uiManager->m_winnedArrowNextPanel->activeSelf());
    driver.RunUntil([] { return false; }, 3.9, 0.1);
    EXPECT_EQ(cards().m_player->m_handPosition->childCount(), 0);
    driver.RunUntil([] { return false; }, 0.2, 0.1);
    EXPECT_EQ(cards().m_player->m_handPosition->childCount(), 12);
    EXPECT_FALSE(table.uiManager->m_winnedArrowNextPanel->activeSelf());
}

TEST_F(RemoteTable, OnlineTurnTimerPlaysForThePlayerAfterFifteenSeconds) {
    cards().DistributeCards();
    for (SceneObject* c : cards().m_player->m_cardList)
        c->SetParent(cards().m_player->m_cardPosition);
    gm().m_gameMode = GameMode::Online;
    Image* ring = table.uiManager->m_profileTimerImageGame;
    gm().StartCoroutine(gm().ITimerForMulti());
    driver.Step(1.0);
    EXPECT_NEAR(ring->fillAmount, 1.0f / 15, 1e-6);
    driver.Step(1.0, 13);
    EXPECT_NEAR(ring->fillAmount, 14.0f / 15, 1e-6);
    EXPECT_EQ(cards().m_player->m_tablePosition->childCount(), 0);
    driver.Step(1.0);  // the 15th second: played for the player
    EXPECT_EQ(cards().m_player->m_tablePosition->childCount(), 3);
    EXPECT_EQ(ring->fillAmount, 0);
}

TEST_F(RemoteTable, APlayWithinTheTimeStopsTheTimerWithoutPlayingAgain) {
    cards().DistributeCards();
    for (SceneObject* c : cards().m_player->m_cardList)
        c->SetParent(cards().m_player->m_cardPosition);
    gm().m_gameMode = GameMode::Online;
    gm().StartCoroutine(gm().ITimerForMulti());
    driver.Step(1.0, 3);
    gm().PlayPlayer();
    driver.Step(1.0);
    EXPECT_EQ(table.uiManager->m_profileTimerImageGame->fillAmount, 0);
    driver.Step(1.0, 20);
    EXPECT_EQ(cards().m_player->m_tablePosition->childCount(), 3);  // one set only
    EXPECT_EQ(scene.RunningRoutineCount(table.gameManager), 0);

    gm().m_autoMode = true;  // with automatic play the timer ends at once
    gm().StartCoroutine(gm().ITimerForMulti());
    EXPECT_EQ(scene.RunningRoutineCount(table.gameManager), 0);
}

}  // namespace
}  // namespace fs
