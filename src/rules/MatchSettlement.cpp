/*
 * Turns match totals into a seat ranking, and a ranking into the local seat's place, coins and
 * experience, with functions that keep no state.
 */
#include "rules/MatchSettlement.h"

#include <algorithm>

namespace fs {

std::array<Seat, kSeatCount> RankSeats(const SeatTotals& totals) {
    // The sort is stable, so seats with equal totals stay in the order this array starts with.
    std::array<Seat, kSeatCount> ranking = kRankingTieOrder;
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](Seat a, Seat b) { return totals[Index(a)] > totals[Index(b)]; });
    return ranking;
}

bool ReachedTarget(const SeatTotals& totals) {
    return std::any_of(totals.begin(), totals.end(), [](int t) { return t >= kTargetTotal; });
}

int PayForPlace(int place, int entranceFee) {
    static constexpr int kFactor[4] = {16, 8, 4, 2};
    if (place < 1 || place > 4)
        return 0;
    // The fee is divided first: a fee of 100 gives 33, so first place gets 528, not 533.
    return kFactor[place - 1] * (entranceFee / 3);
}

Settlement SettleLocal(const std::array<Seat, kSeatCount>& ranking, int localTotal, GameMode mode,
                       int entranceFee) {
    Settlement s;
    s.place = 1 + static_cast<int>(std::find(ranking.begin(), ranking.end(), Seat::Local) -
                                   ranking.begin());
    s.pay = PayForPlace(s.place, entranceFee);
    s.won = s.place == 1;
    s.experience = mode == GameMode::Online ? static_cast<int>(localTotal * 1.5) : localTotal;
    return s;
}

}  // namespace fs
