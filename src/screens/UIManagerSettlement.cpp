// The profile side of the settlement of a match, for the local seat.
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "online/NetManager.h"
#include "platform/engine/Log.h"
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
    if (gm->m_gameMode == GameMode::Online && NetManager::m_instance &&
        NetManager::m_instance->ServerSettles()) {
        // The server settles this match for the account, once; the device shows what it is
        // told (ShowServerSettlement) and adds nothing of its own.
        Log::Error("NetManager settlement left to the server");
        if (std::optional<int> pay = NetManager::m_instance->FinishShown())
            ShowServerSettlement(*pay);
        return;
    }
    RecordSettlement(settlement, gm->m_gameMode, gm->m_entenceFee,
                     [this](int pay) { NewNotification(pay); });
}

}  // namespace fs
