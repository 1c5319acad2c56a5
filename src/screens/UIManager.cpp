#include "screens/UIManager.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/Log.h"
#include "profile/CloudService.h"

namespace fs {

UIManager* UIManager::m_instance = nullptr;

void UIManager::Awake() { m_instance = this; }

void UIManager::Start() {
    Log::Debug("!!! UIManager Start");
    Initialize();
}

void UIManager::Initialize() {
    Log::Debug("!!! UIManager Initialize");
    ++m_initializeCount;
    m_nicknameTextMain = CloudService::GetNickname();
    char coins[32];
    std::snprintf(coins, sizeof coins, "%.0f", std::trunc(CloudService::GetCoin()));
    m_coinTextMain = coins;
    MainPanel();
}

void UIManager::LoginPanel() { m_shownPanel = Panel::Login; }

void UIManager::MainPanel() { m_shownPanel = Panel::Main; }

void UIManager::OnDestroy() {
    if (m_instance == this) m_instance = nullptr;
}

void UIManager::SetPlayerInfo() { ++m_playerInfoRefreshes; }

void UIManager::ApplyLocalPlayerInfo(Player& /*player*/) {}

void UIManager::ActivePlayButton() { m_playButtonActive = true; }

}  // namespace fs
