#pragma once

#include <functional>

#include "rules/GameMode.h"
#include "rules/MatchSettlement.h"

namespace fs {

// The profile side of a match for the local seat, the same call wherever the match was played
// (the table, or the simulator on the model alone). Both take the entrance fee through
// MatchLedger, which CloudService implements.

// Writes a settlement in one write: the pay to the coins, a won or a lost match, the experience
// (then `coinNotice` with the pay; an offline match only once, and only after its fee); then
// reports the whole experience to the leaderboard and the match to the achievement rules.
void RecordSettlement(const Settlement& settlement, GameMode mode, int entranceFee,
                      const std::function<void(int)>& coinNotice);

}  // namespace fs
