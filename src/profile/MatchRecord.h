#pragma once

#include <functional>

#include "match/GameMode.h"
#include "match/MatchSettlement.h"

namespace fs {

// The profile side of a match for the local seat, the same calls wherever the match was played
// (the table, or the simulator on the model alone). The table's match controller takes its fee
// through MatchLedger, which CloudService implements the same way.

// Takes the entrance fee from the profile's coins, with the match's entry in the profile's
// match journal.
void TakeEntranceFee(int entranceFee);

// Writes a settlement in one write: the pay to the coins, a won or a lost match, the experience
// (then `coinNotice` with the pay; an offline match only once, and only after its fee); then
// reports the whole experience to the leaderboard and the match to the achievement rules.
void RecordSettlement(const Settlement& settlement, GameMode mode, int entranceFee,
                      const std::function<void(int)>& coinNotice);

}  // namespace fs
