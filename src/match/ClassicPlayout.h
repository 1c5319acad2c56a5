#pragma once

#include "match/MatchState.h"

namespace fs {

// Plays a dealt hand of `match` to its end with the classic bot in every seat: each seat takes
// the automatic arrangement of its cards and plays its sets from the front; every trick is
// taken and the hand is closed. Returns the first refusal (none for a freshly dealt hand).
Result<> PlayClassicHand(MatchState& match);

}  // namespace fs
