#include <gtest/gtest.h>

#include <set>

#include "cards/CardDisplay.h"
#include "platform/engine/Widgets.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "rules/MatchSettlement.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "support/TableFixture.h"

namespace fs {
namespace {

class Trick : public test::TableFixture {
  protected:
    // Deals a hand in which the seats (local, top, left, right) hold these sets first, arranges
    // it as dealt and plays the first trick (the local seat leads): the sets' card objects,
    // per seat in that order.
    std::array<std::vector<CardDisplay*>, 4> PlayTrick(
        const std::array<std::vector<std::string>, 4>& sets) {
        const std::array<Seat, 4> order{Seat::Local, Seat::Top, Seat::Left, Seat::Right};
        std::vector<std::vector<Card>> hands(4);
        std::set<std::string> used;
        for (size_t i = 0; i < 4; ++i) {
            for (const std::string& code : sets[i]) {
                hands[Index(order[i])].push_back(*CodeToCard(code));
                used.insert(code);
            }
        }
        size_t next = 0;
        for (const Card& c : CardContent::Pack()) {
            if (used.count(CardToCode(c)))
                continue;
            while (hands[next].size() == 13)
                ++next;
            hands[next].push_back(c);
        }
        EXPECT_TRUE(cards().DistributeCards(hands));
        for (int s = 0; s < 4; ++s) {
            for (SceneObject* c : seat(s).m_cardList)
                c->SetParent(seat(s).m_cardPosition);
            gm().OnArranged(&seat(s), seat(s).CardsInPlayOrder());
        }
        for (Seat s : kPlayOrder)
            GameManager::OwnPlayerAt(s)->PlayCard();
        std::array<std::vector<CardDisplay*>, 4> out;
        for (size_t i = 0; i < 4; ++i) {
            SceneObject* place = GameManager::OwnPlayerAt(order[i])->m_tablePosition;
            for (int k = 0; k < place->childCount(); ++k)
                out[i].push_back(place->GetChild(k)->GetComponent<CardDisplay>());
        }
        return out;
    }
    GameManager& gm() { return *table.gameManager; }
};

TEST_F(Trick, HighestSetTakesAllCardsInEvaluationOrder) {
    // local: indi; top: a pair of kings; left: a run; right: a pair of kings of equal value.
    const auto sets = PlayTrick({{{"0-2", "1-7", "2-9"},
                                  {"0-13", "1-13", "2-4"},
                                  {"3-8", "2-7", "1-6"},
                                  {"3-13", "2-13", "3-4"}}});
    gm().CalculateSimulate();
    Player& winner = *cards().m_playerLeft;  // run 8-7-6 (4356) beats the pairs (524)
    std::vector<CardDisplay*> expected;
    for (const auto& set : sets)
        expected.insert(expected.end(), set.begin(), set.end());
    EXPECT_EQ(winner.m_myWinHand, expected);
    EXPECT_EQ(gm().PointsThisHandOf(&winner), 10 + 10 + 10 + 10);  // K K, K K
    EXPECT_TRUE(table.uiManager->Table().m_winnedArrowNextPanel->activeSelf());
    EXPECT_NEAR(table.uiManager->Table().m_winnedArrowNextPanel->localEulerAngles().z, 270, 1e-3);
    EXPECT_EQ(audio.PlayCount("m_winAudio"), 0);  // the local seat did not win
}

TEST_F(Trick, TiesGoToTheEarlierSeatLocalTopLeftRight) {
    // Equal pairs at top and right: top wins even though right could have played first.
    PlayTrick({{{"0-2", "1-7", "2-9"},
                {"0-13", "1-13", "2-4"},
                {"3-3", "2-5", "1-9"},
                {"3-13", "2-13", "3-4"}}});
    gm().CalculateSimulate();
    EXPECT_EQ(cards().m_playerUp->m_myWinHand.size(), 12u);
    EXPECT_NEAR(table.uiManager->Table().m_winnedArrowNextPanel->localEulerAngles().z, 180, 1e-3);
}

TEST_F(Trick, PayForPlace) {
    EXPECT_EQ(PayForPlace(1, 1500), 8000);
    EXPECT_EQ(PayForPlace(4, 1500), 1000);
    EXPECT_EQ(PayForPlace(1, 1000), 5328);
    EXPECT_EQ(PayForPlace(4, 1000), 666);
}

}  // namespace
}  // namespace fs

namespace fs {
namespace {

class RemoteTable : public Trick {
  protected:
    // A random deal, every seat ready as dealt: the local seat leads.
    void DealAndArrange() {
        cards().DistributeCards();
        for (int s = 0; s < 4; ++s) {
            for (SceneObject* c : seat(s).m_cardList)
                c->SetParent(seat(s).m_cardPosition);
            gm().OnArranged(&seat(s), seat(s).CardsInPlayOrder());
        }
    }
};

TEST_F(RemoteTable, SimulatedValuingTakesTheTrickAndClearsItAfterItsDisplay) {
    PlayTrick({{{"0-14", "1-14", "2-14"},
                {"0-2", "1-7", "2-9"},
                {"0-3", "1-8", "2-10"},
                {"0-4", "1-9", "2-11"}}});
    gm().CalculateSimulate();
    EXPECT_EQ(log->Count("CalculateSimulate"), 1);
    EXPECT_EQ(cards().m_player->m_myWinHand.size(), 12u);
    EXPECT_EQ(audio.PlayCount("m_winAudio"), 0);
    EXPECT_TRUE(table.uiManager->Table().m_winnedArrowNextPanel->activeSelf());
    driver.RunUntil([] { return false; }, 3.9, 0.1);
    EXPECT_EQ(cards().m_player->m_handPosition->childCount(), 0);
    driver.RunUntil([] { return false; }, 0.2, 0.1);
    EXPECT_EQ(cards().m_player->m_handPosition->childCount(), 12);
    EXPECT_FALSE(table.uiManager->Table().m_winnedArrowNextPanel->activeSelf());
}

TEST_F(RemoteTable, OnlineTurnTimerPlaysForThePlayerAfterFifteenSeconds) {
    DealAndArrange();
    gm().m_gameMode = GameMode::Online;
    Image* ring = table.uiManager->Table().m_profileTimerImageGame;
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
    DealAndArrange();
    gm().m_gameMode = GameMode::Online;
    gm().StartCoroutine(gm().ITimerForMulti());
    driver.Step(1.0, 3);
    gm().PlayPlayer();
    driver.Step(1.0);
    EXPECT_EQ(table.uiManager->Table().m_profileTimerImageGame->fillAmount, 0);
    driver.Step(1.0, 20);
    EXPECT_EQ(cards().m_player->m_tablePosition->childCount(), 3);  // one set only
    EXPECT_EQ(scene.RunningRoutineCount(table.gameManager), 0);

    gm().m_autoMode = true;  // with automatic play the timer ends at once
    gm().StartCoroutine(gm().ITimerForMulti());
    EXPECT_EQ(scene.RunningRoutineCount(table.gameManager), 0);
}

}  // namespace
}  // namespace fs
