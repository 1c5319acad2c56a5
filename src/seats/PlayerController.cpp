#include "seats/PlayerController.h"

#include "match/GameManager.h"
#include "online/PlayerMultiplayer.h"
#include "platform/engine/SceneObject.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"
#include "seats/AvatarNick.h"
#include "seats/Draggable.h"
#include "seats/Player.h"

namespace fs {

void PlayerController::Awake() {
    m_player = GetComponent<Player>();
}

void PlayerController::StartController() {
    if (!m_player)
        return;
    // Offline the seat shows the profile's nickname and avatar; online they come from the room.
    if (!GetComponent<PlayerMultiplayer>()) {
        Sprite avatar =
            AvatarNick::m_instance ? AvatarNick::m_instance->GetPlayerAvatar() : nullptr;
        m_player->SetPlayerInfo(CloudService::m_nickname, avatar);
    }
    SetDraggable();
}

void PlayerController::SetDraggable() {
    for (SceneObject* card : m_player->m_cardList)
        card->AddComponent<Draggable>();
    m_player->OpenCards();
}

void PlayerController::ActivatePlay() {
    GameManager* gm = GameManager::m_instance;
    if (!gm)
        return;
    // Online the turn is timed: 15 s, then the set is played for the player.
    if (gm->m_gameMode == GameMode::Online)
        gm->StartCoroutine(gm->ITimerForMulti());
    if (gm->m_autoMode) {
        gm->PlayPlayer();
    } else if (UIManager::m_instance) {
        UIManager::m_instance->ActivePlayButton();
    }
}

}  // namespace fs
