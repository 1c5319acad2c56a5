#pragma once

#include <array>

#include "rules/Card.h"
#include "rules/MatchState.h"

namespace fs {

// Plays a dealt hand of `match` to its end with the classic bot in every seat: each seat takes
// the automatic arrangement of its cards and plays its sets from the front; every trick is
// taken and the hand is closed. Returns the first refusal (none for a freshly dealt hand).
Result<> PlayClassicHand(MatchState& match);

// Plays a dealt hand of `match` to its end with the play orders given by Index(seat): each seat
// arranges its order and plays its sets from the front; every trick is taken and the hand is
// closed. Returns the first refusal (an order that is not the seat's cards, a hand not dealt).
Result<> PlayArrangedHand(MatchState& match, const std::array<CardList, kSeatCount>& orders);

// The points of one hand played on a match of its own: the four play orders (by Index(seat))
// are dealt and played out. Refused when the orders do not hold the whole pack.
Result<SeatTotals> PointsOfHand(const std::array<CardList, kSeatCount>& orders);

}  // namespace fs
