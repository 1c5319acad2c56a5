#include "profile/MatchRecord.h"

#include <cmath>
#include <cstdint>

#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"

namespace fs {

void RecordSettlement(const Settlement& settlement, GameMode mode, int entranceFee,
                      const std::function<void(int)>& coinNotice) {
    // Coins, record and experience are kept in one write. An offline match settles against the
    // fee journalled at its start, so it settles once and never without its fee; an online room's
    // fee is taken on entry and its match settles as it comes.
    CloudService* cloud = CloudService::m_instance;
    if (cloud && cloud->SettleMatch(settlement.pay, settlement.won, settlement.experience,
                                    mode == GameMode::Offline)) {
        if (coinNotice)
            coinNotice(settlement.pay);
    }
    if (GameService::m_instance) {
        GameService::m_instance->ReportScoreWithGlobalID(
            static_cast<std::int64_t>(std::floor(CloudService::m_experience)));
    }
    if (AchievementManager::m_instance)
        AchievementManager::m_instance->NewGameAdd(mode, settlement.won, entranceFee);
}

}  // namespace fs
