/*
 * Fills one row of the room list and passes its join request to the UIManager. SetValues stores
 * the room's data and sets up the widgets; typing a password then enables the join button, which
 * sends the stored values with the typed text.
 */
#include "screens/RoomDisplay.h"

#include "online/RoomRules.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "screens/UIManager.h"

namespace fs {

void RoomDisplay::SetValues(const std::string& roomName, bool hasPassword,
                            const std::string& entranceFee) {
    // The full name is kept for joining; only the displayed text is converted and cut.
    m_roomName = roomName;
    m_entranceFee = entranceFee;
    m_hasPassword = hasPassword;
    if (m_roomNameText)
        m_roomNameText->text = ShownRoomName(roomName).substr(0, kShownNameLength);
    if (m_entranceFeeText)
        m_entranceFeeText->text = entranceFee;
    if (m_passwordInputFiled)
        m_passwordInputFiled->object().SetActive(hasPassword);
    if (m_joinRoomButton)
        m_joinRoomButton->interactable = !hasPassword;
}

void RoomDisplay::PasswordInputFiledOnValueChanged() {
    if (m_joinRoomButton && m_passwordInputFiled && !m_passwordInputFiled->text().empty())
        m_joinRoomButton->interactable = true;
}

// A room without a password is joined with an empty one, whatever the hidden field holds.
void RoomDisplay::JoinRoomButton() {
    Log::Debug("JOIN ROOM");
    if (UIManager::m_instance) {
        UIManager::m_instance->JoinCustomRoom(
            m_roomName, m_entranceFee,
            m_hasPassword && m_passwordInputFiled ? m_passwordInputFiled->text() : std::string());
    }
}

}  // namespace fs
