/*
 * Scores a finished hand trick by trick: SetOfTrick cuts each seat's set out of its play order,
 * SetValue ranks it, and the best set collects the PointsOf all four. Card pointers are followed
 * unchecked, so every card must be known.
 */
#include "cards/HandPoints.h"

#include <cassert>

#include "cards/SetValue.h"

namespace fs {

std::span<const Card* const> SetOfTrick(std::span<const Card* const> playOrder, int trick) {
    assert(playOrder.size() == kSetStart.back());
    assert(trick >= 0 && trick < 4);
    const std::size_t t = static_cast<std::size_t>(trick);
    // The set ends where the next one starts, which is why kSetStart needs an entry after the last
    // trick. The result is a view into the caller's cards.
    return playOrder.subspan(kSetStart[t], kSetStart[t + 1] - kSetStart[t]);
}

int PointsOf(std::span<const Card* const> cards) {
    int points = 0;
    for (const Card* c : cards)
        points += c->Points();
    return points;
}

// Results are indexed by position in `inTieOrder`, not by Seat. With set values 900, 1200, 1200
// and 300, position 1 takes the trick and the points of all four sets.
std::array<int, 4> HandPoints(const std::array<std::span<const Card* const>, 4>& inTieOrder) {
    std::array<int, 4> points{};
    for (int trick = 0; trick < 4; ++trick) {
        std::size_t winner = 0;
        int best = 0;
        int taken = 0;
        for (std::size_t seat = 0; seat < inTieOrder.size(); ++seat) {
            std::span<const Card* const> set = SetOfTrick(inTieOrder[seat], trick);
            int value = SetValue(set);
            // Strictly higher: on a tie the earlier seat keeps the trick.
            if (seat == 0 || value > best) {
                winner = seat;
                best = value;
            }
            taken += PointsOf(set);
        }
        points[winner] += taken;
    }
    return points;
}

}  // namespace fs
