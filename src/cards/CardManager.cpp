#include "cards/CardManager.h"

#include "cards/CardContent.h"
#include "cards/Deal.h"
#include "match/GameManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "seats/Player.h"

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
}

void CardManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void CardManager::ResetDecks() {
    Log::Debug("CardManager ResetDecks");
    for (Player* p : m_players)
        p->ResetDeck();
    if (GameManager::m_instance)
        GameManager::m_instance->OnHandClosed();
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
    m_player->AddCardsInDeck(lists[0]);
    m_playerRight->AddCardsInDeck(lists[1]);
    m_playerUp->AddCardsInDeck(lists[2]);
    m_playerLeft->AddCardsInDeck(lists[3]);
    if (GameManager::m_instance)
        GameManager::m_instance->OnDeal(lists);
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
    for (Player* p : m_players)
        p->InstantiateCards(m_cardTemplate, m_cardStartPosition);
}

void CardManager::DistributeCardAnimation() {
    for (Player* p : m_players)
        p->StartCoroutine(p->DistributeCardAnimation());
}

void CardManager::Ready() {
    Log::Debug(">> Ready");
    for (Player* p : m_players) {
        if (!p->m_ready)
            return;
    }
    Log::Debug("Ready StartGame");
    m_player->DeactivateCards();
    if (GameManager::m_instance)
        GameManager::m_instance->StartGame();
}

}  // namespace fs
