#pragma once

#include <vector>

namespace fs {

class Player;

// A match ends when any total reaches this.
inline constexpr int kTargetTotal = 1000;

// The seats ordered by match total, highest first; equal totals keep the given order (the
// finish tie order: local, top, right, left).
std::vector<Player*> RankByTotal(std::vector<Player*> seats);

// True when a seat of the ranking has reached the target.
bool MatchIsOver(const std::vector<Player*>& ranking);

// Coins paid for a place (1 to 4): 16, 8, 4 or 2 times the fee divided by 3 (whole numbers).
int PayForPlace(int place, int entranceFee);

// The seat's total (index 0 of its score sheet; 0 before the first reset).
int TotalOf(const Player& seat);

}  // namespace fs
