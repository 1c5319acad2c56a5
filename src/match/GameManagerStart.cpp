// Starting a match on this device.
#include <optional>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchRecord.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"
#include "seats/AvatarNick.h"
#include "seats/BotLevel.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"

namespace fs {

namespace {
constexpr int kOfflineFee = 1500;

// Copies a seat's name and avatar from the table's profile widgets.
void CopyFromWidgets(Player* seat, const Text* name, const Image* avatar) {
    if (name)
        seat->m_playerNickname = name->text;
    if (avatar)
        seat->m_playerAvatar = avatar->sprite;
}
}  // namespace

void GameManager::StartOfflineGame() {
    ResetMatch();
    m_gameMode = GameMode::Offline;
    m_gameSpeed = static_cast<float>(CloudService::m_gameSpeed);
    CardManager& cm = *CardManager::m_instance;
    const BotLevel level = StoredBotLevel();
    for (Player* seat : {cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft}) {
        PlayerAI* bot = seat->GetComponent<PlayerAI>();
        if (!bot)
            bot = seat->object().AddComponent<PlayerAI>();
        bot->SetAvatar();
        bot->m_level = level;
        if (std::optional<Seat> at = SeatOf(seat))
            bot->m_tieRank = TrickTieRank(*at);
    }
    cm.ResetDecks();
    UIManager* ui = UIManager::m_instance;
    if (ui) {
        CopyFromWidgets(cm.m_player, ui->m_profileNicknameGame, ui->m_profileAvatarGame);
        CopyFromWidgets(cm.m_playerUp, ui->m_profileUpNicknameGame, ui->m_profileUpAvatarGame);
        CopyFromWidgets(cm.m_playerLeft, ui->m_profileLeftNicknameGame,
                        ui->m_profileLeftAvatarGame);
        CopyFromWidgets(cm.m_playerRight, ui->m_profileRightNicknameGame,
                        ui->m_profileRightAvatarGame);
    }
    m_entenceFee = kOfflineFee;
    TakeEntranceFee(m_entenceFee);
    if (ui) {
        ui->NewNotification(-m_entenceFee);
        ui->StartCoinAnimation();
    }
    StartOffline();
}

void GameManager::StartOnlineGame() {
    m_gameMode = GameMode::Online;
    m_gameSpeed = static_cast<float>(CloudService::m_gameSpeed);
    CardManager& cm = *CardManager::m_instance;
    if (UIManager::m_instance)
        UIManager::m_instance->CloseWaitingPlayers();
    if (cm.m_player->m_score.empty()) {
        cm.ResetDecks();
        if (UIManager::m_instance)
            UIManager::m_instance->StartCoinAnimation();
    }
    StartOnline();
}

}  // namespace fs
