/*
 * Moves a match's coins and results into the profile, reading CloudService's static figures and
 * writing them back through its setters; each service without an instance is skipped.
 */
#include "match/MatchRecord.h"

#include <cmath>
#include <cstdint>

#include "profile/AchievementManager.h"
#include "profile/CloudService.h"
#include "profile/GameService.h"

namespace fs {

void TakeEntranceFee(int entranceFee) {
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin - entranceFee);
}

void RecordSettlement(const Settlement& settlement, GameMode mode, int entranceFee,
                      const std::function<void(int)>& coinNotice) {
    CloudService* cloud = CloudService::m_instance;
    if (cloud) {
        cloud->SetCoin(CloudService::m_coin + settlement.pay);
        // Calling an empty std::function throws, so a caller with nothing to show may pass none.
        if (coinNotice)
            coinNotice(settlement.pay);
        if (settlement.won) {
            cloud->SetWon(CloudService::m_won + 1);
        } else {
            cloud->SetLost(CloudService::m_lost + 1);
        }
        cloud->SetExperience(CloudService::m_experience + settlement.experience);
    }
    // Follows the experience write so that the total can include this match; floor drops the
    // fraction, so 12.7 is reported as 12.
    if (GameService::m_instance) {
        GameService::m_instance->ReportScoreWithGlobalID(
            static_cast<std::int64_t>(std::floor(CloudService::m_experience)));
    }
    if (AchievementManager::m_instance)
        AchievementManager::m_instance->NewGameAdd(mode, settlement.won, entranceFee);
}

}  // namespace fs
