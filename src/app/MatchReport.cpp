#include "app/MatchReport.h"

#include <algorithm>
#include <array>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/Settlement.h"
#include "profile/CloudService.h"
#include "seats/Player.h"

namespace fs {

nlohmann::ordered_json MatchReport(int match, double coinsBefore, double experienceBefore,
                                   double gameSeconds) {
    static constexpr const char* kNames[4] = {"local", "right", "top", "left"};
    CardManager& cm = *CardManager::m_instance;
    GameManager& gm = *GameManager::m_instance;
    const std::array<Player*, 4> seats{cm.m_player, cm.m_playerRight, cm.m_playerUp,
                                       cm.m_playerLeft};
    const std::array<Player*, 4> ltlr = gm.SeatsLocalTopLeftRight();
    // The ranking of the settlement: by the hand scores, before an online settlement raised
    // the local total; ties in the order local, top, right, left.
    auto handsSum = [](const Player* p) {
        int sum = 0;
        for (size_t k = 1; k < p->m_score.size(); ++k)
            sum += p->m_score[k];
        return sum;
    };
    std::vector<Player*> ranking{ltlr[0], ltlr[1], ltlr[3], ltlr[2]};
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](const Player* a, const Player* b) { return handsSum(a) > handsSum(b); });
    nlohmann::ordered_json out;
    out["match"] = match;
    out["hands"] = cm.m_player->m_score.empty() ? 0 : cm.m_player->m_score.size() - 1;
    out["seats"] = nlohmann::ordered_json::array();
    for (Player* p : seats) {
        nlohmann::ordered_json seat;
        seat["name"] = p->m_playerNickname;
        seat["total"] = TotalOf(*p);
        seat["hands"] = p->m_score.empty()
                            ? std::vector<int>{}
                            : std::vector<int>(p->m_score.begin() + 1, p->m_score.end());
        out["seats"].push_back(seat);
    }
    out["ranking"] = nlohmann::ordered_json::array();
    int place = 0;
    for (size_t r = 0; r < ranking.size(); ++r) {
        auto at = std::find(seats.begin(), seats.end(), ranking[r]);
        out["ranking"].push_back(kNames[at - seats.begin()]);
        if (ranking[r] == cm.m_player)
            place = static_cast<int>(r) + 1;
    }
    out["place"] = place;
    out["fee"] = gm.m_entenceFee;
    out["pay"] = PayForPlace(place, gm.m_entenceFee);
    out["coins_before"] = static_cast<long long>(coinsBefore);
    out["coins_after"] = static_cast<long long>(CloudService::m_coin);
    out["experience_gained"] =
        static_cast<long long>(CloudService::m_experience - experienceBefore);
    out["won"] = static_cast<long long>(CloudService::m_won);
    out["lost"] = static_cast<long long>(CloudService::m_lost);
    out["game_seconds"] = gameSeconds;
    return out;
}

}  // namespace fs
