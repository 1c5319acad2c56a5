#pragma once

#include <string>
#include <vector>

#include "platform/engine/Result.h"
#include "protocol/MatchJournal.h"
#include "rules/MatchState.h"

namespace fs {

// The match model of a device that took its seat back after it was started again, built from
// what it kept (its match record) and what the server told it (the seat's state). Seats are the
// deal's: seat k of the record and of the server's calls is Index k of the model. Pure.

// What the server says of the match when the seat is taken back: the hand under way (or the
// last one closed, between hands), the seat's own cards not yet played, every set played so far
// this hand in the order played, the seats that are ready, and each seat's total of the closed
// hands.
struct SeatState {
    int hand = 0;
    int ownSeat = 0;
    std::vector<std::string> remaining;
    std::vector<protocol::JournalSet> sets;
    std::vector<int> ready;
    SeatTotals totals{};
};

// The match as it stands for `state`: the closed hands as the record replays them when it holds
// all of them (each of its sixteen sets) and they give the server's totals; else the first
// hands it holds whole as replayed and the rest with points that are shares of what the
// server's totals leave (each hand's 220 given out in seat order: exact for one hand), so
// that totals, ranking, hand count and next leader are the server's. Then the hand under way
// with the other seats' unplayed cards face down. Fails when the state breaks the rules.
Result<MatchState> SeatedMatch(const protocol::MatchJournal& record, const SeatState& state);

// The closed hands 1 to `hands` of a record replayed from their sets. Fails when one is missing
// or incomplete, or does not replay under the rules.
Result<MatchState> ReplayRecord(const protocol::MatchJournal& record, int hands);

// A set heard while the seat sits the hand out, played on `match` (a full trick before it is
// taken first). Refused as the rules refuse it; nothing changes then.
Result<> FollowSet(MatchState& match, int seat, const std::vector<std::string>& codes);

// The set `seat` plays now on `match` when this device plays it without its table: the set the
// room's bot plays for a seat whose time ran out (TimedOutSet). Fails when it is not the
// seat's turn or its cards are not known.
Result<std::vector<std::string>> TurnSet(const MatchState& match, int seat);

// Takes the last trick and closes the hand when it is played out; a match between hands or
// over is left as it is. Fails when the hand is not played out.
Result<> CloseHand(MatchState& match);

}  // namespace fs
