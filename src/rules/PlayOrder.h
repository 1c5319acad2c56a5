#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "rules/Card.h"

namespace fs {

// Where each set of a 13-card play order starts, and where the last one ends: the sets are
// cards 1-3, 4-6 and 7-9, played in the first three tricks, and cards 10-13 in the fourth.
inline constexpr std::array<std::size_t, 5> kSetStart{0, 3, 6, 9, 13};

// Set `trick` (0 to 3) of a 13-card play order.
std::span<const Card* const> SetOfTrick(std::span<const Card* const> playOrder, int trick);

// The card points of a set (or of any list of cards).
int PointsOf(std::span<const Card* const> cards);

}  // namespace fs
