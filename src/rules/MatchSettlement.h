#pragma once

#include <array>

#include "rules/GameMode.h"
#include "rules/Seat.h"

namespace fs {

// Match totals, indexed by Index(seat).
using SeatTotals = std::array<int, kSeatCount>;

// A match ends when any total reaches this.
inline constexpr int kTargetTotal = 1000;

// The seats by total, highest first; equal totals keep the ranking tie order.
std::array<Seat, kSeatCount> RankSeats(const SeatTotals& totals);

// True when a total has reached the target.
bool ReachedTarget(const SeatTotals& totals);

// Coins paid for a place (1 to 4): 16, 8, 4 or 2 times the fee divided by 3 (whole numbers);
// 0 for any other place.
int PayForPlace(int place, int entranceFee);

// What the end of a match gives the local seat.
struct Settlement {
    int place = 0;       // 1 to 4
    int pay = 0;         // coins added to the profile
    bool won = false;    // first place counts as a win, every other as a loss
    int experience = 0;  // the local total, times 1.5 (fraction dropped) online
    bool operator==(const Settlement&) const = default;
};

// The local seat's settlement for a ranking, its total, the mode and the entrance fee.
Settlement SettleLocal(const std::array<Seat, kSeatCount>& ranking, int localTotal, GameMode mode,
                       int entranceFee);

}  // namespace fs
