// Starting a match on this device.
#include <optional>
#include <span>

#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "match/MatchHooks.h"
#include "rules/BotLevel.h"
#include "seats/AvatarNick.h"
#include "seats/Player.h"
#include "seats/PlayerAI.h"

namespace fs {

namespace {
constexpr int kOfflineFee = 1500;

// The profile's game speed; a table without a profile keeps the speed it has.
float ProfileGameSpeed(float current) {
    const MatchLedger* ledger = MatchLedger::Current();
    return ledger ? static_cast<float>(ledger->GameSpeed()) : current;
}
}  // namespace

void GameManager::StartOfflineGame() {
    ResetMatch();
    m_gameMode = GameMode::Offline;
    m_gameSpeed = ProfileGameSpeed(m_gameSpeed);
    CardManager& cm = *CardManager::m_instance;
    const BotLevel level = StoredBotLevel();
    // The bots' seats: every seat of the play cycle after the local one.
    for (Seat botSeat : std::span(kPlayOrder).subspan(1)) {
        Player* seat = OwnPlayerAt(botSeat);
        PlayerAI* bot = seat->GetComponent<PlayerAI>();
        if (!bot)
            bot = seat->object().AddComponent<PlayerAI>();
        bot->SetAvatar();
    }
    cm.ResetDecks();
    MatchView* ui = MatchView::Current();
    if (ui)
        ui->CopySeatInfoFromWidgets();
    m_entenceFee = kOfflineFee;
    if (MatchLedger* ledger = MatchLedger::Current())
        ledger->TakeEntranceFee(m_entenceFee);
    if (ui) {
        ui->NewNotification(-m_entenceFee);
        ui->StartCoinAnimation();
    }
    DriveOfflineMatch(level);
}

void GameManager::StartOnlineGame() {
    m_gameMode = GameMode::Online;
    m_gameSpeed = ProfileGameSpeed(m_gameSpeed);
    CardManager& cm = *CardManager::m_instance;
    if (MatchView::Current())
        MatchView::Current()->CloseWaitingPlayers();
    if (!m_sheetsOpen) {
        cm.ResetDecks();
        if (MatchView::Current())
            MatchView::Current()->StartCoinAnimation();
    }
    // The room's master runs the match: its hand starts with the animation.
    if (MatchNet* net = MatchNet::Current(); net && net->IsMaster())
        StartRoomHand();
    StartOnline();
}

}  // namespace fs
