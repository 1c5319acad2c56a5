// The profile side of the settlement of a match, for the local seat.
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "profile/MatchRecord.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

void UIManager::SettleLocalSeat(const Settlement& settlement) {
    GameManager* gm = GameManager::m_instance;
    Player* local = CardManager::m_instance->m_player;
    // Online the local total shown from here on is the one that counts as experience.
    if (gm->m_gameMode == GameMode::Online && !local->m_score.empty())
        local->m_score[0] = settlement.experience;
    RecordSettlement(settlement, gm->m_gameMode, gm->m_entenceFee,
                     [this](int pay) { NewNotification(pay); });
}

}  // namespace fs
