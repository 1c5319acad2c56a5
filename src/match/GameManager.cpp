#include "match/GameManager.h"

#include "cards/CardManager.h"
#include "platform/engine/Log.h"
#include "seats/Player.h"

namespace fs {

GameManager* GameManager::m_instance = nullptr;

void GameManager::Awake() {
    m_instance = this;
}

void GameManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void GameManager::StartGame() {
    Log::Debug("Baslat");
    ++m_startCount;
}

void GameManager::PlayPlayer() {
    m_isPlayed = true;
    if (CardManager::m_instance)
        PlayCard(CardManager::m_instance->m_player);
}

void GameManager::PlayCard(Player* player) {
    if (player)
        player->PlayCard();
}

}  // namespace fs
