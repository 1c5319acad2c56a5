#include "seats/PlayerController.h"

#include "platform/engine/SceneObject.h"
#include "seats/AvatarNick.h"
#include "seats/Draggable.h"
#include "seats/Player.h"
#include "seats/SeatHooks.h"

namespace fs {

void PlayerController::Awake() {
    m_player = GetComponent<Player>();
}

void PlayerController::StartController() {
    if (!m_player)
        return;
    // Offline the seat shows the profile's nickname and avatar; online they come from the room.
    if (!GetComponent<SeatRelay>()) {
        Sprite avatar =
            AvatarNick::m_instance ? AvatarNick::m_instance->GetPlayerAvatar() : nullptr;
        m_player->SetPlayerInfo(AvatarNick::ProfileNickname(), avatar);
    }
    SetDraggable();
}

void PlayerController::SetDraggable() {
    for (SceneObject* card : m_player->m_cardList)
        card->AddComponent<Draggable>();
    m_player->OpenCards();
}

void PlayerController::ActivatePlay() {
    SeatEvents* match = SeatEvents::Current();
    if (!match)
        return;
    // Online the turn is timed: 15 s, then the set is played for the player.
    if (match->IsOnlineMatch())
        match->StartTurnTimer();
    if (match->IsAutoMode()) {
        match->PlayPlayer();
    } else if (SeatView* view = SeatView::Current()) {
        view->ActivePlayButton();
    }
}

}  // namespace fs
