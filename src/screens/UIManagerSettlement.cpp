// The profile side of the settlement of a match, for the local seat.
#include <cmath>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/Settlement.h"
#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

void UIManager::SettleLocalSeat(int place, int pay) {
    CloudService* cloud = CloudService::m_instance;
    GameManager* gm = GameManager::m_instance;
    Player* local = CardManager::m_instance->m_player;
    if (gm->m_gameMode == GameMode::Online && !local->m_score.empty()) {
        local->m_score[0] = static_cast<int>(local->m_score[0] * 1.5);
    }
    // Coins, record and experience in one write; the offline fee was journalled at the start.
    if (cloud &&
        cloud->SettleMatch(pay, place == 1, TotalOf(*local), gm->m_gameMode == GameMode::Offline)) {
        NewNotification(pay);
    }
    if (GameService::m_instance) {
        GameService::m_instance->ReportScoreWithGlobalID(
            static_cast<std::int64_t>(std::floor(CloudService::m_experience)));
    }
    if (AchievementManager::m_instance) {
        AchievementManager::m_instance->NewGameAdd(gm->m_gameMode, place == 1, gm->m_entenceFee);
    }
}

}  // namespace fs
