#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs::protocol {

// The record of one online match as a device saves it (JSON, see docs/protocol.md, "The match
// record"): the seats, and for every hand its commitment, what this device was dealt, every
// set played and the reveal; then the ranking. Seats are numbered 0-3 as the deal numbers them.
struct JournalSet {
    int seat = 0;
    std::vector<std::string> cards;
};
struct JournalReveal {
    std::vector<std::string> order;
    std::string secret;
};
struct JournalHand {
    int hand = 0;
    std::string commitment;
    std::vector<std::string> dealt;  // this device's own hand as received; empty for none
    std::vector<JournalSet> sets;    // in the order played
    std::optional<JournalReveal> reveal;
};
struct JournalSeat {
    std::string userId;
    std::string nickname;
};
struct JournalRank {
    int seat = 0;
    long long points = 0;
};
struct MatchJournal {
    std::string matchId;
    std::string room;
    int ownSeat = -1;  // the seat of the device that saved it; -1 for none
    std::array<JournalSeat, 4> seats;
    std::vector<JournalHand> hands;
    std::vector<JournalRank> ranking;  // best first
};

// The record as JSON text (one object, ending in a newline).
std::string WriteMatchJournal(const MatchJournal& journal);

// Reads a record. On failure `journal` is empty and `error` says what is wrong with the text
// ("not JSON: ...", "field 'hands' is missing", ...).
struct ReadJournal {
    std::optional<MatchJournal> journal;
    std::string error;
};
ReadJournal ReadMatchJournal(std::string_view text);

// Checks one hand as the device with seat `ownSeat` (-1: none) saw it: the reveal opens the
// commitment, the device's own hand is the one the reveal gives its seat, and every set played
// was in its seat's revealed hand and played once. Why it fails, or nullopt. A hand without
// a reveal fails.
std::optional<std::string> VerifyJournalHand(const JournalHand& hand, int ownSeat);

// Every failing hand of a record, as "hand N: why", in record order; empty when it holds. Hand
// numbers grow from one hand to the next (they skip the hands a device missed while away).
std::vector<std::string> VerifyMatchJournal(const MatchJournal& journal);

}  // namespace fs::protocol
