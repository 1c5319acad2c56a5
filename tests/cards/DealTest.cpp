#include <gtest/gtest.h>

#include <set>

#include "cards/CardDisplay.h"
#include "rules/CardCode.h"
#include "rules/CardContent.h"
#include "support/TableFixture.h"

namespace fs {
namespace {

using Deal = test::TableFixture;

TEST_F(Deal, RandomDealHandsOutThePackOnceAndLeavesItAlone) {
    CardList packBefore = cards().m_cards;
    cards().DistributeCards();
    std::set<const Card*> seen;
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(seat(s).CardsInPlayOrder().size(), 13u);
        ASSERT_EQ(seat(s).m_cardList.size(), 13u);
        for (size_t k = 0; k < 13; ++k) {
            seen.insert(seat(s).CardsInPlayOrder()[k]);
            // Card objects wait at the start point, carrying the hand's cards in order.
            SceneObject* obj = seat(s).m_cardList[k];
            EXPECT_EQ(obj->parent(), cards().m_cardStartPosition);
            EXPECT_EQ(obj->GetComponent<CardDisplay>()->m_card, seat(s).CardsInPlayOrder()[k]);
        }
    }
    EXPECT_EQ(seen.size(), 52u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(),
                            [&](const Card* c) { return ContainsCard(packBefore, c); }));
    EXPECT_EQ(cards().m_cards, packBefore);
}

TEST_F(Deal, DrawsGoLocalRightTopLeftInTurn) {
    Random::SeedDefault(77);
    cards().DistributeCards();
    // Replay the same draws by hand: draw k goes to seat k mod 4 in the order local, right,
    // top, left.
    Random::SeedDefault(77);
    CardList working = cards().m_cards;
    const int seatOfDraw[4] = {0, 1, 2, 3};  // local, right, top, left as the fixture numbers them
    for (int k = 0; k < 52; ++k) {
        int i = Random::Default().Range(0, static_cast<int>(working.size()));
        EXPECT_EQ(seat(seatOfDraw[k % 4]).CardsInPlayOrder()[k / 4], working[i]) << "draw " << k;
        working.erase(working.begin() + i);
    }
}

TEST_F(Deal, DealOrderOfSeatsAndVisitOrder) {
    log->Clear();
    cards().ResetDecks();
    EXPECT_EQ(log->Count("REST DECK"), 4);
    EXPECT_EQ(log->Texts().front(), "CardManager ResetDecks");
}

std::vector<std::vector<Card>> Received(int extra = 0) {
    std::vector<std::vector<Card>> hands(4);
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 13 + extra; ++k) {
            // Seat s gets suit s, aces down; the 14th card is a duplicate that must be ignored.
            int rank = 14 - (k % 13);
            hands[s].push_back(*CodeToCard(std::to_string(s) + "-" + std::to_string(rank)));
        }
    }
    return hands;
}

TEST_F(Deal, RebuiltDealUsesPackRecordsInReceivedOrder) {
    auto hands = Received(1);  // 14 cards each: only the first 13 count
    ASSERT_TRUE(cards().DistributeCards(hands));
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(seat(s).CardsInPlayOrder().size(), 13u);
        for (int k = 0; k < 13; ++k) {
            const Card* c = seat(s).CardsInPlayOrder()[k];
            EXPECT_TRUE(ContainsCard(cards().m_cards, c));  // the pack's own record
            EXPECT_TRUE(c->SameFace(hands[s][k]));
            EXPECT_NE(c, &hands[s][k]);
        }
    }
    EXPECT_EQ(seat(0).CardsInPlayOrder()[0]->Points(), 10);  // pack values, not the transient's 0
    EXPECT_EQ(log->Count("DECK ERRRO"), 0);
}

TEST_F(Deal, RebuiltDealRefusesIncompleteInput) {
    auto three = Received();
    three.pop_back();
    auto shortHand = Received();
    shortHand[2].pop_back();
    auto unknown = Received();
    unknown[1][5] = *CodeToCard("4-9");
    auto badRank = Received();
    badRank[3][0] = *CodeToCard("3-1");

    for (const auto* input : {&three, &shortHand, &unknown, &badRank}) {
        log->Clear();
        EXPECT_FALSE(cards().DistributeCards(*input));
        EXPECT_EQ(log->Count("DistributeCards refused", true), 1);
        for (int s = 0; s < 4; ++s) {
            EXPECT_TRUE(seat(s).CardsInPlayOrder().empty());
            EXPECT_TRUE(seat(s).m_cardList.empty());
        }
    }
}

TEST_F(Deal, ReadyStartsPlayOnlyWhenAllFourAre) {
    table.gameManager->m_gameMode = GameMode::Offline;
    cards().DistributeCards();
    for (int s = 0; s < 4; ++s) {
        for (SceneObject* c : seat(s).m_cardList)
            c->SetParent(seat(s).m_cardPosition);  // as the deal animation moves them
    }
    for (int s : {1, 2, 3})
        seat(s).Ready();
    EXPECT_EQ(log->Count(">> Ready"), 3);
    EXPECT_EQ(log->Count("Ready StartGame"), 0);

    seat(0).Ready();
    EXPECT_EQ(log->Count("Ready StartGame"), 1);
    EXPECT_EQ(log->Count("Baslat"), 1);
}

}  // namespace
}  // namespace fs
