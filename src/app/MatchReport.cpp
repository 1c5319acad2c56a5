#include "app/MatchReport.h"

#include <string>
#include <vector>

namespace fs {

nlohmann::ordered_json MatchReport(int number, const SimMatch& m) {
    nlohmann::ordered_json out;
    out["match"] = number;
    out["hands"] = m.handPoints.size();
    out["seats"] = nlohmann::ordered_json::array();
    for (Seat s : kPlayOrder) {
        nlohmann::ordered_json seat;
        seat["name"] = m.names[Index(s)];
        seat["total"] = m.totals[Index(s)];
        std::vector<int> hands;
        for (const SeatTotals& h : m.handPoints)
            hands.push_back(h[Index(s)]);
        seat["hands"] = hands;
        out["seats"].push_back(seat);
    }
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

}  // namespace fs
