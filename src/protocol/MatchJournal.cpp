/*
 * Turns a match record into JSON and back, and checks a record against its own reveals. Reading is
 * strict: small typed getters throw Damaged at the first fault, and ReadMatchJournal turns that
 * into an error text, so a caller gets a whole journal or none. Reading tests form only (types,
 * ranges, four seats); whether the cards agree is left to VerifyMatchJournal, which passes each
 * hand with a growing number to VerifyJournalHand. The writer and ReadRecord must keep the same
 * field names, and the verifier uses seat numbers as array indexes, relying on the ranges that
 * reading enforces.
 */
#include "protocol/MatchJournal.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "protocol/DealProof.h"

namespace fs::protocol {

namespace {

using nlohmann::json;

constexpr const char* kRecordName = "foursets match";
constexpr int kRecordVersion = 1;

// Thrown only inside this file while reading a record; turned into the error text.
struct Damaged {
    std::string what;
};

// It does not return, so the getters below can use a value straight after its check.
[[noreturn]] void Fail(std::string what) {
    throw Damaged{std::move(what)};
}

// The result refers into `j` and lives only as long as it does. `where` names the place in the
// error text.
const json& Field(const json& j, const char* key, const std::string& where) {
    if (!j.is_object())
        Fail(where + " is not an object");
    auto it = j.find(key);
    if (it == j.end())
        Fail(where + ": field '" + key + "' is missing");
    return *it;
}

std::string Text(const json& j, const char* key, const std::string& where) {
    const json& v = Field(j, key, where);
    if (!v.is_string())
        Fail(where + ": field '" + key + "' is not a text");
    return v.get<std::string>();
}

long long Whole(const json& j, const char* key, const std::string& where) {
    const json& v = Field(j, key, where);
    if (!v.is_number_integer())
        Fail(where + ": field '" + key + "' is not a whole number");
    return v.get<long long>();
}

// `low` is 0 where a seat must exist and -1 where "no seat" is allowed. The range is tested on the
// long long, before narrowing, so a huge number cannot wrap into a valid seat.
int SeatNumber(const json& j, const char* key, const std::string& where, int low) {
    long long seat = Whole(j, key, where);
    if (seat < low || seat > 3)
        Fail(where + ": field '" + key + "' is no seat (" + std::to_string(seat) + ")");
    return static_cast<int>(seat);
}

const json& Array(const json& j, const char* key, const std::string& where) {
    const json& v = Field(j, key, where);
    if (!v.is_array())
        Fail(where + ": field '" + key + "' is not an array");
    return v;
}

std::vector<std::string> Texts(const json& j, const char* key, const std::string& where) {
    std::vector<std::string> out;
    for (const json& v : Array(j, key, where)) {
        if (!v.is_string())
            Fail(where + ": field '" + key + "' holds something other than texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

JournalHand ReadHand(const json& j, std::size_t index) {
    // Errors name the position in the array, counted from 1 (index 0 is "hand entry 1"), because
    // the hand's own number may be the field that is damaged.
    std::string where = "hand entry " + std::to_string(index + 1);
    JournalHand hand;
    long long number = Whole(j, "hand", where);
    // The lower bound matters to VerifyMatchJournal, which starts from hand 0 and expects each
    // number to be higher; the upper bound keeps the cast to int exact.
    if (number < 1 || number > 1000000)
        Fail(where + ": field 'hand' is out of range");
    hand.hand = static_cast<int>(number);
    hand.commitment = Text(j, "commitment", where);
    hand.dealt = Texts(j, "dealt", where);
    for (const json& s : Array(j, "sets", where)) {
        JournalSet set;
        set.seat = SeatNumber(s, "seat", where + " set", 0);
        set.cards = Texts(s, "cards", where + " set");
        hand.sets.push_back(std::move(set));
    }
    // The reveal is optional, so this uses find instead of Field; Whole has already shown that `j`
    // is an object. Missing and null both mean no reveal, but a reveal that is present and
    // malformed fails the whole record.
    if (auto it = j.find("reveal"); it != j.end() && !it->is_null()) {
        JournalReveal reveal;
        reveal.order = Texts(*it, "order", where + " reveal");
        reveal.secret = Text(*it, "secret", where + " reveal");
        hand.reveal = std::move(reveal);
    }
    return hand;
}

MatchJournal ReadRecord(const json& j) {
    const std::string top = "the record";
    // Name and version come first, so that a foreign or differently versioned record is reported
    // as such and not as one with some field missing.
    if (Text(j, "record", top) != kRecordName)
        Fail("not a match record (field 'record' is not \"" + std::string(kRecordName) + "\")");
    if (long long version = Whole(j, "version", top); version != kRecordVersion)
        Fail("record version " + std::to_string(version) + " is not known (this program reads " +
             std::to_string(kRecordVersion) + ")");
    MatchJournal journal;
    journal.matchId = Text(j, "match_id", top);
    journal.room = Text(j, "room", top);
    journal.ownSeat = SeatNumber(j, "own_seat", top, -1);
    const json& seats = Array(j, "seats", top);
    if (seats.size() != 4)
        Fail("the record: field 'seats' does not hold 4 seats");
    for (std::size_t s = 0; s < 4; ++s) {
        std::string where = "seat " + std::to_string(s);
        journal.seats[s].userId = Text(seats[s], "user_id", where);
        journal.seats[s].nickname = Text(seats[s], "nickname", where);
    }
    const json& hands = Array(j, "hands", top);
    for (std::size_t h = 0; h < hands.size(); ++h)
        journal.hands.push_back(ReadHand(hands[h], h));
    for (const json& r : Array(j, "ranking", top))
        journal.ranking.push_back(
            {SeatNumber(r, "seat", "ranking", 0), Whole(r, "points", "ranking")});
    return journal;
}

}  // namespace

std::string WriteMatchJournal(const MatchJournal& journal) {
    json seats = json::array();
    for (const JournalSeat& seat : journal.seats)
        seats.push_back({{"user_id", seat.userId}, {"nickname", seat.nickname}});
    // Starting from an explicit array makes an empty list come out as []. A default json value
    // would stay null, which Array refuses on reading.
    json hands = json::array();
    for (const JournalHand& hand : journal.hands) {
        json sets = json::array();
        for (const JournalSet& set : hand.sets)
            sets.push_back({{"seat", set.seat}, {"cards", set.cards}});
        json h = {{"hand", hand.hand},
                  {"commitment", hand.commitment},
                  {"dealt", hand.dealt},
                  {"sets", std::move(sets)}};
        // Without a reveal the key is left out, which ReadHand reads back as no reveal.
        if (hand.reveal)
            h["reveal"] = {{"order", hand.reveal->order}, {"secret", hand.reveal->secret}};
        hands.push_back(std::move(h));
    }
    json ranking = json::array();
    for (const JournalRank& rank : journal.ranking)
        ranking.push_back({{"seat", rank.seat}, {"points", rank.points}});
    json j = {{"record", kRecordName},       {"version", kRecordVersion},
              {"match_id", journal.matchId}, {"room", journal.room},
              {"own_seat", journal.ownSeat}, {"seats", std::move(seats)},
              {"hands", std::move(hands)},   {"ranking", std::move(ranking)}};
    return j.dump(1) + "\n";
}

ReadJournal ReadMatchJournal(std::string_view text) {
    ReadJournal out;
    json j;
    try {
        j = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        out.error = std::string("not JSON: ") + e.what();
        return out;
    }
    try {
        // The assignment happens only if ReadRecord returns, so a throw halfway leaves `journal`
        // empty and no partial record gets out.
        out.journal = ReadRecord(j);
    } catch (const Damaged& d) {
        out.error = d.what;
    } catch (const json::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::optional<std::string> VerifyJournalHand(const JournalHand& hand, int ownSeat) {
    if (!hand.reveal)
        return std::string("the deal was never revealed");
    const JournalReveal& reveal = *hand.reveal;
    // This runs before the order is split into hands, so the card checks below work only on an
    // order that matched the commitment.
    if (auto bad = CheckReveal(hand.commitment, hand.hand, reveal.order, reveal.secret))
        return bad;
    std::array<std::vector<std::string>, 4> dealt = DealtHands(reveal.order);
    // Sorting serves two later steps: comparing the own hand regardless of card order, and the
    // binary_search for played cards.
    for (auto& cards : dealt)
        std::sort(cards.begin(), cards.end());
    if (ownSeat >= 0) {
        std::vector<std::string> own = hand.dealt;
        std::sort(own.begin(), own.end());
        if (own != dealt[ownSeat])
            return "the revealed deal does not give seat " + std::to_string(ownSeat) +
                   " the cards it was dealt";
    }
    // One set covers the whole hand, so a card repeated within a set or in a later one is caught:
    // the second insert of the same text reports false.
    std::set<std::string> played;
    for (const JournalSet& set : hand.sets) {
        for (const std::string& card : set.cards) {
            if (!std::binary_search(dealt[set.seat].begin(), dealt[set.seat].end(), card))
                return "seat " + std::to_string(set.seat) + " played " + card +
                       ", which the revealed deal did not give it";
            if (!played.insert(card).second)
                return "seat " + std::to_string(set.seat) + " played " + card + " twice";
        }
    }
    return std::nullopt;
}

std::vector<std::string> VerifyMatchJournal(const MatchJournal& journal) {
    std::vector<std::string> failures;
    int last = 0;
    for (const JournalHand& hand : journal.hands) {
        std::string name = "hand " + std::to_string(hand.hand) + ": ";
        // A device that was away (a lost connection, a restart) misses whole hands, so the
        // numbers may skip, but never go back.
        const int before = std::exchange(last, std::max(last, hand.hand));
        // `before` is the highest number seen so far, not just the previous one. For hands 3, 5,
        // 4, 5 it is 0, 3, 5, 5, so both the 4 and the second 5 fail. A hand out of order gets
        // this one failure and its cards are not checked.
        if (hand.hand <= before)
            failures.push_back(name + "it comes after hand " + std::to_string(before));
        else if (auto bad = VerifyJournalHand(hand, journal.ownSeat))
            failures.push_back(name + *bad);
    }
    return failures;
}

}  // namespace fs::protocol
