#include <gtest/gtest.h>

#include "cards/CardDisplay.h"
#include "platform/engine/Widgets.h"
#include "rules/CardContent.h"
#include "seats/Draggable.h"
#include "seats/PlayerAI.h"
#include "support/TableFixture.h"

namespace fs {
namespace {

using DealAnimation = test::TableFixture;

TEST_F(DealAnimation, CardsEnterEveryQuarterSecondAndDriversStartAt375) {
    for (int s = 1; s < 4; ++s)
        seat(s).object().AddComponent<PlayerAI>();
    table.gameManager->m_gameMode = GameMode::Offline;
    cards().ResetDecks();
    cards().DistributeCards();
    double t0 = scene.time().time;
    cards().DistributeCardAnimation();

    double thirteenth = -1, facesUp = -1;
    std::vector<double> botReady(4, -1);
    auto localFaceUp = [&] {
        auto* d = seat(0).m_cardList[0]->GetComponent<CardDisplay>();
        return d->image()->sprite == d->m_card->m_sprite;
    };
    // Step in small frames so each moment is seen within 10 ms.
    while (scene.time().time - t0 < 6.0) {
        driver.Step(0.01);
        double t = scene.time().time - t0;
        if (thirteenth < 0 && seat(0).m_cardPosition->childCount() == 13)
            thirteenth = t;
        if (facesUp < 0 && localFaceUp())
            facesUp = t;
        for (int s = 1; s < 4; ++s) {
            if (botReady[s] < 0 && seat(s).m_ready)
                botReady[s] = t;
        }
        if (t < 3.24) {
            EXPECT_LE(seat(2).m_cardPosition->childCount(), static_cast<int>(t / 0.25 + 1e-6))
                << "at " << t;
        }
    }
    EXPECT_NEAR(thirteenth, 3.25, 0.011);
    EXPECT_NEAR(facesUp, 3.75, 0.011);
    for (int s = 1; s < 4; ++s) {
        EXPECT_GE(botReady[s], 4.25 - 0.011) << s;
        EXPECT_LE(botReady[s], 5.25 + 0.011) << s;
    }
    EXPECT_EQ(audio.PlayCount("m_shuffleAudio"), 52);
    // The local hand is draggable until every seat is ready; the bots were, the local seat not.
    EXPECT_EQ(seat(0).m_cardPosition->GetComponentsInChildren<Draggable>().size(), 13u);
    EXPECT_EQ(log->Count("Ready StartGame"), 0);
    seat(0).Ready();
    EXPECT_EQ(log->Count("Ready StartGame"), 1);
    for (Draggable* d : seat(0).m_cardPosition->GetComponentsInChildren<Draggable>()) {
        EXPECT_FALSE(d->enabled());
    }
}

// Frames longer than a card's quarter second (a slow machine, a high time scale): every card
// already due enters in the frame, so each hand is whole when its driver starts.
TEST_F(DealAnimation, LongFramesDealWholeHandsBeforeTheDriversStart) {
    for (int s = 1; s < 4; ++s)
        seat(s).object().AddComponent<PlayerAI>();
    table.gameManager->m_gameMode = GameMode::Offline;
    cards().ResetDecks();
    cards().DistributeCards();
    cards().DistributeCardAnimation();
    driver.Step(1.0);
    EXPECT_EQ(seat(0).m_cardPosition->childCount(), 4);
    driver.Step(3.0);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(seat(s).m_cardPosition->childCount(), 13) << s;
    driver.Step(2.0);
    for (int s = 1; s < 4; ++s) {
        ASSERT_TRUE(seat(s).m_ready) << s;
        EXPECT_EQ(seat(s).CardsInPlayOrder().size(), 13u) << s;
    }
}

TEST_F(DealAnimation, CardsShowTheBackUntilTurned) {
    cards().DistributeCards();
    auto* d = seat(2).m_cardList[0]->GetComponent<CardDisplay>();
    EXPECT_EQ(d->image()->sprite, CardContent::Back());
    d->ShowCard();
    EXPECT_EQ(d->image()->sprite, d->m_card->m_sprite);
    EXPECT_LT(AngleBetween(d->object().rotation(), Quat::Euler(0, 90, 0)), 0.01f);
}

}  // namespace
}  // namespace fs
