#pragma once

#include <functional>

#include "match/GameMode.h"
#include "match/MatchSettlement.h"

namespace fs {

// The profile side of a match for the local seat, the same calls wherever the match was played
// (the table, or the simulator on the model alone).

// Takes the entrance fee from the profile's coins.
void TakeEntranceFee(int entranceFee);

// Writes a settlement: the pay to the coins (then `coinNotice` with the pay), a won or a lost
// match, the experience; then reports the whole experience to the leaderboard and the match to
// the achievement rules.
void RecordSettlement(const Settlement& settlement, GameMode mode, int entranceFee,
                      const std::function<void(int)>& coinNotice);

}  // namespace fs
