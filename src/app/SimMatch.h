#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "rules/Card.h"
#include "rules/GameMode.h"
#include "rules/MatchSettlement.h"
#include "rules/MatchState.h"
#include "rules/Seat.h"

namespace fs {

class GameSession;

// One offline match of the simulator, as it was dealt, played and settled.
struct SimMatch {
    std::vector<std::array<CardRow<kHandSize>, kSeatCount>> deals;  // each hand as dealt, per seat
    std::vector<SeatTotals> handPoints;                             // each hand's points, per seat
    SeatTotals totals{};
    std::array<Seat, kSeatCount> ranking{};
    std::array<std::string, kSeatCount> names;
    int fee = 0;
    Settlement settlement;
    long long coinsBefore = 0;
    long long coinsAfter = 0;
    long long experienceGained = 0;
    long long won = 0;
    long long lost = 0;
    double gameSeconds = 0;  // the match's length on the table's timeline
};

// Plays one offline match from the main menu with automatic arrangement and automatic play,
// against bots of the level the settings hold (StoredBotLevel): the fee, every hand (dealt from the
// game's random source as the table deals), the ranking and the settlement, with the same profile
// writes and reports as the table. The match runs on the match driver alone, its events taken at
// once; the session's scene is only stepped one frame afterwards so that the reports' completions
// arrive. The game seconds are the driver's time at the match's end (the table's waits at the
// profile's speed). nullopt when the coins do not cover the fee.
std::optional<SimMatch> PlayModelMatch(GameSession& session);

// The same match played on the table scene: the buttons a player using automatic arrangement
// and automatic play would press, until the finish panel; then home, back at the main menu.
// nullopt when the coins do not cover the fee; `error` says what went wrong otherwise.
std::optional<SimMatch> PlaySceneMatch(GameSession& session, std::string* error);

// The profile's coins and experience before a match, and its coins, experience gained and
// counts after it.
void RecordProfileBefore(SimMatch& out);
void RecordProfileAfter(SimMatch& out);

// A finished table of this device read into the record: each seat's name, total and hand points
// (seats as this device shows them), the ranking the table settled with, the fee and the local
// seat's settlement in `mode`. The deals, the game seconds and the profile are left as they are.
void ReadFinishedTable(SimMatch& out, GameMode mode);

}  // namespace fs
