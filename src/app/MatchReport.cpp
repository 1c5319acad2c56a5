/*
 * Turns one simulated match into its JSON record in two ways that have to agree: MatchReport
 * builds an ordered document, MatchReportLine appends the same keys directly to a string. Both
 * walk kPlayOrder for the seats and m.ranking for the places, so a key added, renamed or moved in
 * one must change in the other too.
 */
#include "app/MatchReport.h"

#include <string>
#include <vector>

namespace fs {

// The ordered JSON type keeps keys in the order they are first assigned here, so the order of
// these statements is the order of the output.
nlohmann::ordered_json MatchReport(int number, const SimMatch& m) {
    nlohmann::ordered_json out;
    out["match"] = number;
    out["hands"] = m.handPoints.size();
    out["seats"] = nlohmann::ordered_json::array();
    for (Seat s : kPlayOrder) {
        nlohmann::ordered_json seat;
        seat["name"] = m.names[Index(s)];
        seat["total"] = m.totals[Index(s)];
        // Points are stored per hand and reported per seat, so this picks one column: for hands
        // {5,0,2,1} and {1,4,0,3}, the seat with index 1 gets [0,4].
        std::vector<int> hands;
        for (const SeatTotals& h : m.handPoints)
            hands.push_back(h[Index(s)]);
        seat["hands"] = hands;
        out["seats"].push_back(seat);
    }
    // Set to an array up front so that an empty ranking still prints as [] and not null.
    out["ranking"] = nlohmann::ordered_json::array();
    for (Seat s : m.ranking)
        out["ranking"].push_back(std::string(SeatName(s)));
    out["place"] = m.settlement.place;
    out["fee"] = m.fee;
    out["pay"] = m.settlement.pay;
    out["coins_before"] = m.coinsBefore;
    out["coins_after"] = m.coinsAfter;
    out["experience_gained"] = m.experienceGained;
    out["won"] = m.won;
    out["lost"] = m.lost;
    out["game_seconds"] = m.gameSeconds;
    return out;
}

std::string MatchReportLine(int number, const SimMatch& m) {
    // The keys in the report's order; texts and reals go through the JSON writer itself, so
    // that their escapes and digits are the report's.
    std::string out;
    out.reserve(512);
    // Dumping a one-string JSON value adds the quotes and escapes, so a name holding a quote mark
    // stays valid JSON.
    auto text = [&out](const std::string& s) { out += nlohmann::ordered_json(s).dump(); };
    auto whole = [&out](long long v) { out += std::to_string(v); };
    out += "{\"match\":";
    whole(number);
    out += ",\"hands\":";
    out += std::to_string(m.handPoints.size());
    out += ",\"seats\":[";
    for (Seat s : kPlayOrder) {
        // The comma goes before each seat but the first, which relies on kPlayOrder naming no seat
        // twice.
        if (s != kPlayOrder[0])
            out += ',';
        out += "{\"name\":";
        text(m.names[Index(s)]);
        out += ",\"total\":";
        whole(m.totals[Index(s)]);
        out += ",\"hands\":[";
        for (std::size_t h = 0; h < m.handPoints.size(); ++h) {
            if (h > 0)
                out += ',';
            whole(m.handPoints[h][Index(s)]);
        }
        out += "]}";
    }
    out += "],\"ranking\":[";
    for (std::size_t r = 0; r < m.ranking.size(); ++r) {
        if (r > 0)
            out += ',';
        text(std::string(SeatName(m.ranking[r])));
    }
    out += "],\"place\":";
    whole(m.settlement.place);
    out += ",\"fee\":";
    whole(m.fee);
    out += ",\"pay\":";
    whole(m.settlement.pay);
    out += ",\"coins_before\":";
    whole(m.coinsBefore);
    out += ",\"coins_after\":";
    whole(m.coinsAfter);
    out += ",\"experience_gained\":";
    whole(m.experienceGained);
    out += ",\"won\":";
    whole(m.won);
    out += ",\"lost\":";
    whole(m.lost);
    out += ",\"game_seconds\":";
    // std::to_string would print a fixed six decimals, which need not match the digits of
    // MatchReport.
    out += nlohmann::ordered_json(m.gameSeconds).dump();
    out += '}';
    return out;
}

}  // namespace fs
