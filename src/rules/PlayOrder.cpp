/*
 * Cuts a 13-card play order into its four sets and adds up card points; a returned set is a view
 * of the caller's cards, not a copy.
 */
#include "rules/PlayOrder.h"

#include <cassert>

namespace fs {

std::span<const Card* const> SetOfTrick(std::span<const Card* const> playOrder, int trick) {
    assert(playOrder.size() == kSetStart.back());
    assert(trick >= 0 && trick < 4);
    const std::size_t t = static_cast<std::size_t>(trick);
    // Trick 3 gives subspan(9, 4), the last four cards.
    return playOrder.subspan(kSetStart[t], kSetStart[t + 1] - kSetStart[t]);
}

int PointsOf(std::span<const Card* const> cards) {
    int points = 0;
    for (const Card* c : cards)
        points += c->Points();
    return points;
}

}  // namespace fs
