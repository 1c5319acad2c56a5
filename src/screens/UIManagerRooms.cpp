// The room screens' side of UIManager and the online parts of the table screen.
#include "cards/CardManager.h"
#include "online/NetManager.h"
#include "online/PlayerMultiplayer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
void Show(SceneObject* o, bool shown) {
    if (o)
        o->SetActive(shown);
}
void Write(Text* t, const std::string& text) {
    if (t)
        t->text = text;
}
}  // namespace

void UIManager::SetMultiplayerRoomName(const std::string& roomName) {
    Write(m_multiplayerRoomNameText, roomName);
}

void UIManager::OpenWaitingPlayers() {
    GamePanel();
    Show(m_waitingPlayersPanel, true);
}

void UIManager::CloseWaitingPlayers() {
    Show(m_waitingPlayersPanel, false);
    Show(m_fillBotsButton, false);
}

void UIManager::SetFill(bool shown) {
    Show(m_fillBotsButton, shown);
}

void UIManager::SetCustomRooms(const std::vector<RoomListEntry>& rooms) {
    m_customRooms = rooms;
    if (m_onCustomRooms)
        m_onCustomRooms();
}

void UIManager::NewInvite(const std::string& entranceFee, const std::string& roomName) {
    m_inviteFee = entranceFee;
    m_inviteRoom = roomName;
    Write(m_inviteText, roomName + "\n" + entranceFee + " coins");
    ShowPanel(m_roomInvitePanel);
}

void UIManager::RoomFailed(const std::string& message) {
    Write(m_roomMessageText, message);
    // From the connecting screen back to where the request was made.
    if (ShownPanel() == m_connectingPanel) {
        ShowPanel(NetManager::m_roomCode == "CUSTOM" ? m_customRoomPanel : m_mainPanel);
    }
}

void UIManager::OnlineEnded(const std::string& message) {
    Write(m_menuMessageText, message);
}

void UIManager::FillBotsButton() {
    if (NetManager::m_instance)
        NetManager::m_instance->FillBotsButtoninCustomMode();
}

void UIManager::EmojiButton(int emojiID) {
    CardManager* cm = CardManager::m_instance;
    if (cm && cm->m_player && cm->m_player->m_playerMultiplayer)
        cm->m_player->m_playerMultiplayer->SendEmoji(emojiID);
}

}  // namespace fs
