#include "cards/CardManager.h"

#include <cassert>

#include "cards/CardEvents.h"
#include "cards/CardSeat.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "rules/CardContent.h"
#include "rules/Deal.h"

namespace fs {

CardManager* CardManager::m_instance = nullptr;

void CardManager::Awake() {
    m_instance = this;
    m_cards.reserve(52);
    m_players.reserve(4);
    if (m_cards.empty()) {
        for (const Card& c : CardContent::Pack())
            m_cards.push_back(&c);
    }
}

void CardManager::Start() {
    m_players.clear();
    m_players = {m_player, m_playerUp, m_playerLeft, m_playerRight};
    assert((m_seats.local != nullptr) == (m_player != nullptr) &&
           (m_seats.up != nullptr) == (m_playerUp != nullptr) &&
           (m_seats.left != nullptr) == (m_playerLeft != nullptr) &&
           (m_seats.right != nullptr) == (m_playerRight != nullptr) &&
           "the seats are set together by SeatPlayers");
}

std::array<CardSeat*, 4> CardManager::SeatsInOrder() const {
    return {m_seats.local, m_seats.up, m_seats.left, m_seats.right};
}

void CardManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void CardManager::ResetDecks() {
    Log::Debug("CardManager ResetDecks");
    for (CardSeat* seat : SeatsInOrder())
        seat->ResetDeck();
    if (CardEvents* events = CardEvents::Current())
        events->OnHandClosed();
}

void CardManager::DistributeCards() {
    std::array<CardList, 4> dealt = DealRandom(m_cards, Random::Default());
    std::vector<CardList> lists(dealt.begin(), dealt.end());
    HandOut(lists);
}

bool CardManager::DistributeCards(const std::vector<std::vector<Card>>& players) {
    if (players.size() < 4) {
        Log::Error("DistributeCards refused: ", players.size(), " hands received, 4 expected");
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (players[i].size() < 13) {
            Log::Error("DistributeCards refused: hand ", i, " holds ", players[i].size(),
                       " cards, 13 expected");
            return false;
        }
    }
    const CardList& working = m_cards;
    std::vector<CardList> lists(4);
    for (int k = 0; k < 13; ++k) {
        for (size_t i = 0; i < 4; ++i) {
            const Card* real = FindRealCard(working, players[i][k]);
            if (!real) {
                Log::Error("DistributeCards refused: no card ", players[i][k].Suit(), "-",
                           players[i][k].Rank(), " in the pack");
                return false;
            }
            lists[i].push_back(real);
        }
    }
    HandOut(lists);
    return true;
}

bool CardManager::DistributeOwnHand(const std::vector<Card>& own) {
    if (own.size() < 13) {
        Log::Error("DistributeCards refused: own hand holds ", own.size(), " cards, 13 expected");
        return false;
    }
    std::vector<CardList> lists(4);
    for (size_t k = 0; k < 13; ++k) {
        const Card* real = FindRealCard(m_cards, own[k]);
        if (!real) {
            Log::Error("DistributeCards refused: no card ", own[k].Suit(), "-", own[k].Rank(),
                       " in the pack");
            return false;
        }
        lists[0].push_back(real);
        for (size_t i = 1; i < 4; ++i)
            lists[i].push_back(nullptr);  // held face down, unknown here
    }
    HandOut(lists);
    return true;
}

void CardManager::HandOut(std::vector<CardList>& lists) {
    m_seats.local->AddCardsInDeck(lists[0]);
    m_seats.right->AddCardsInDeck(lists[1]);
    m_seats.up->AddCardsInDeck(lists[2]);
    m_seats.left->AddCardsInDeck(lists[3]);
    if (CardEvents* events = CardEvents::Current())
        events->OnDeal(lists);
    InstantiateCards();
}

const Card* CardManager::FindRealCard(const CardList& cards, const Card& card) {
    for (const Card* c : cards) {
        if (c->SameFace(card))
            return c;
    }
    return nullptr;
}

void CardManager::InstantiateCards() {
    for (CardSeat* seat : SeatsInOrder())
        seat->InstantiateCards(m_cardTemplate, m_cardStartPosition);
}

void CardManager::DistributeCardAnimation() {
    for (CardSeat* seat : SeatsInOrder())
        seat->StartDealAnimation();
}

void CardManager::Ready() {
    Log::Debug(">> Ready");
    for (CardSeat* seat : SeatsInOrder()) {
        if (!seat->GetReady())
            return;
    }
    Log::Debug("Ready StartGame");
    m_seats.local->DeactivateCards();
    if (CardEvents* events = CardEvents::Current())
        events->StartGame();
}

}  // namespace fs
