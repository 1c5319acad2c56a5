#pragma once

#include <vector>

#include "rules/MatchSettlement.h"

namespace fs {

class Player;

// The seats ordered by match total, highest first; equal totals keep the given order (the
// finish tie order: local, top, right, left).
std::vector<Player*> RankByTotal(std::vector<Player*> seats);

// True when a seat of the ranking has reached the target.
bool MatchIsOver(const std::vector<Player*>& ranking);

// The seat's total (index 0 of its score sheet; 0 before the first reset).
int TotalOf(const Player& seat);

}  // namespace fs
