#include "screens/UIManager.h"

namespace fs {

UIManager* UIManager::m_instance = nullptr;

void UIManager::Awake() {
    m_instance = this;
}

void UIManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void UIManager::SetPlayerInfo() {
    ++m_playerInfoRefreshes;
}

void UIManager::ApplyLocalPlayerInfo(Player& /*player*/) {}

void UIManager::ActivePlayButton() {
    m_playButtonActive = true;
}

}  // namespace fs
