/*
 * Ranks seats and detects the end of a match from one figure, the first entry of each score sheet.
 */
#include "match/Settlement.h"

#include <algorithm>

#include "seats/Player.h"

namespace fs {

int TotalOf(const Player& seat) {
    return seat.m_score.empty() ? 0 : seat.m_score[0];
}

std::vector<Player*> RankByTotal(std::vector<Player*> seats) {
    std::stable_sort(seats.begin(), seats.end(),
                     [](const Player* a, const Player* b) { return TotalOf(*a) > TotalOf(*b); });
    return seats;
}

bool MatchIsOver(const std::vector<Player*>& ranking) {
    // Looks at totals rather than position, so order doesn't matter; an empty list gives false.
    return std::any_of(ranking.begin(), ranking.end(),
                       [](const Player* p) { return TotalOf(*p) >= kTargetTotal; });
}

}  // namespace fs
