#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/engine/Picture.h"

namespace fs {

// The suit. The numeric order is the order in which the rules go suit by suit, and the number
// is what a card's text code carries.
enum class CardType : int { Clubs = 0, Diamonds = 1, Hearts = 2, Spades = 3 };

// The rank; the value is the face value, the ace high (14). There is no rank 1.
enum class CardNumber : int {
    n2 = 2,
    n3 = 3,
    n4 = 4,
    n5 = 5,
    n6 = 6,
    n7 = 7,
    n8 = 8,
    n9 = 9,
    n10 = 10,
    nJ = 11,
    nQ = 12,
    nK = 13,
    nA = 14
};

// The point value. A card whose record holds neither value is worth 0 (CardScore{0}).
enum class CardScore : int { s5 = 5, s10 = 10 };

// One playing card: a read-only record. The pack's 52 records are shared by the whole program
// and compared by identity (their address); a card decoded from a text code is a separate,
// transient record holding only suit and rank.
struct Card {
    CardType m_cardType = CardType::Clubs;
    CardNumber m_cardNumber = CardNumber::n2;
    CardScore m_cardScore = CardScore{0};
    Sprite m_sprite;

    int Rank() const { return static_cast<int>(m_cardNumber); }
    int Suit() const { return static_cast<int>(m_cardType); }
    int Points() const { return static_cast<int>(m_cardScore); }
    bool SameFace(const Card& o) const {
        return m_cardType == o.m_cardType && m_cardNumber == o.m_cardNumber;
    }
};

// A list of pack records (a hand, a pack copy, a group of the arrangement).
using CardList = std::vector<const Card*>;

// Sorts by rank only, highest first; cards of equal rank keep their order (stable).
void SortByRank(CardList& cards);
void SortByRank(std::span<const Card*> cards);
// A copy of `cards` in rank order.
CardList RankOrder(const CardList& cards);

// True when `list` holds this very record.
bool ContainsCard(const CardList& list, const Card* card);

}  // namespace fs
