#pragma once

#include <array>

#include "rules/Card.h"

namespace fs {

// The authored content of the pack: 52 records, one for each suit and rank, clubs first and
// each suit from the two up. Ace, king, queen, jack and ten are worth 10 points, the five 5,
// every other card 0: 220 points in all.
class CardContent {
  public:
    static const std::array<Card, 52>& Pack();
    static CardScore PointsOf(CardNumber rank);
    // The picture of the back of a card, shown until a card is turned face up.
    static const Sprite& Back();
};

}  // namespace fs
