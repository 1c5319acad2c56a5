/*
 * Turns a pack of card pointers into four hands and passes them to the seats. The deals made here
 * end in HandOut, which gives each seat its list, reports the deal and then has the card objects
 * made. Received cards are first exchanged for the pack's own records, so the hands point into the
 * pack and not into the caller's data. Awake has to fill the pack before a deal, and the seats
 * must be set before any call that drives them.
 */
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
    // A pack that is already filled is kept. The entries are pointers to CardContent's records, so
    // those must stay in place while hands are in use.
    if (m_cards.empty()) {
        for (const Card& c : CardContent::Pack())
            m_cards.push_back(&c);
    }
}

void CardManager::Start() {
    for (Seat seat : kPlayOrder) {
        // Both views of a seat must be set or both be null; one without the other means the table
        // was wired by halves.
        assert((m_seats[Index(seat)] != nullptr) == (SeatAt(seat) != nullptr) &&
               "the seats are set together by SeatPlayers");
    }
}

Player* CardManager::SeatAt(Seat seat) const {
    switch (seat) {
        case Seat::Local:
            return m_player;
        case Seat::Right:
            return m_playerRight;
        case Seat::Top:
            return m_playerUp;
        case Seat::Left:
            return m_playerLeft;
    }
    return nullptr;
}

void CardManager::OnDestroy() {
    // Another manager may have taken over m_instance in its own Awake, and its registration must
    // survive this one's destruction.
    if (m_instance == this)
        m_instance = nullptr;
}

void CardManager::ResetDecks() {
    Log::Debug("CardManager ResetDecks");
    for (Seat seat : kTrickTieOrder)
        m_seats[Index(seat)]->ResetDeck();
    // Reported only after the last seat has closed, so a listener that reads the seats finds no
    // hand still open.
    if (CardEvents* events = CardEvents::Current())
        events->OnHandClosed();
}

void CardManager::DistributeCards() {
    std::array<CardList, 4> dealt = DealRandom(m_cards, Random::Default());
    std::vector<CardList> lists(dealt.begin(), dealt.end());
    HandOut(lists);
}

bool CardManager::DistributeCards(const std::vector<std::vector<Card>>& players) {
    if (players.size() < kSeatCount) {
        Log::Error("DistributeCards refused: ", players.size(), " hands received, 4 expected");
        return false;
    }
    // All four sizes are checked before any card is read, because the loop below indexes hand[k]
    // up to 12 without a check of its own.
    for (Seat seat : kPlayOrder) {
        const std::size_t i = Index(seat);
        if (players[i].size() < 13) {
            Log::Error("DistributeCards refused: hand ", i, " holds ", players[i].size(),
                       " cards, 13 expected");
            return false;
        }
    }
    const CardList& working = m_cards;
    // The hands are gathered here and reach the seats only once every card has been matched, so a
    // refusal halfway leaves the seats as they were.
    std::vector<CardList> lists(kSeatCount);
    for (int k = 0; k < 13; ++k) {
        for (Seat seat : kPlayOrder) {
            const std::vector<Card>& hand = players[Index(seat)];
            const Card* real = FindRealCard(working, hand[k]);
            if (!real) {
                Log::Error("DistributeCards refused: no card ", hand[k].Suit(), "-", hand[k].Rank(),
                           " in the pack");
                return false;
            }
            lists[Index(seat)].push_back(real);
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
    std::vector<CardList> lists(kSeatCount);
    for (size_t k = 0; k < 13; ++k) {
        const Card* real = FindRealCard(m_cards, own[k]);
        if (!real) {
            Log::Error("DistributeCards refused: no card ", own[k].Suit(), "-", own[k].Rank(),
                       " in the pack");
            return false;
        }
        lists[Index(Seat::Local)].push_back(real);
        // Each own card adds one nullptr to every other seat, so all four lists end with 13
        // entries. Code that walks these lists, OnDeal listeners included, has to expect null
        // cards.
        for (Seat other : kOtherSeats)
            lists[Index(other)].push_back(nullptr);  // held face down, unknown here
    }
    HandOut(lists);
    return true;
}

void CardManager::HandOut(std::vector<CardList>& lists) {
    for (Seat seat : kPlayOrder)
        m_seats[Index(seat)]->AddCardsInDeck(lists[Index(seat)]);
    // Listeners hear of the deal when the seats hold their lists but before InstantiateCards has
    // run for it, so they must work from `lists` and not from card objects.
    if (CardEvents* events = CardEvents::Current())
        events->OnDeal(lists);
    InstantiateCards();
}

// Compares faces, not addresses, and returns the pointer held in `cards`, so a received copy is
// replaced by the shared record.
const Card* CardManager::FindRealCard(const CardList& cards, const Card& card) {
    for (const Card* c : cards) {
        if (c->SameFace(card))
            return c;
    }
    return nullptr;
}

void CardManager::InstantiateCards() {
    for (Seat seat : kTrickTieOrder)
        m_seats[Index(seat)]->InstantiateCards(m_cardTemplate, m_cardStartPosition);
}

void CardManager::DistributeCardAnimation() {
    for (Seat seat : kTrickTieOrder)
        m_seats[Index(seat)]->StartDealAnimation();
}

void CardManager::Ready() {
    Log::Debug(">> Ready");
    for (Seat seat : kTrickTieOrder) {
        // One seat that is not ready ends the call, so this can be called after each seat's change
        // and the last one gets through. Nothing here remembers a start: a further call with all
        // seats ready reports StartGame again, and the listener has to cope with that.
        if (!m_seats[Index(seat)]->GetReady())
            return;
    }
    Log::Debug("Ready StartGame");
    m_seats[Index(Seat::Local)]->DeactivateCards();
    if (CardEvents* events = CardEvents::Current())
        events->StartGame();
}

}  // namespace fs
