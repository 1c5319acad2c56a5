// The room screens' side of UIManager and the online parts of the table screen.
#include <cctype>

#include "cards/CardManager.h"
#include "online/NetManager.h"
#include "online/PlayerMultiplayer.h"
#include "online/RoomRules.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/RoomDisplay.h"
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
NetManager* Net() {
    return NetManager::m_instance;
}
// Seconds the connecting screen waits for the lobby before it shows the offline screen.
constexpr int kLobbyWait = 15;
// Seconds a random search may keep the connecting screen up.
constexpr int kSearchWait = 20;

bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}
}  // namespace

void UIManager::MultiplayerButton() {
    if (CloudService::m_coin < NetManager::kRandomMatchFee) {
        NotEnoughPanel();
        return;
    }
    ConnectingPanel();
    m_connectingMultiplayer = true;
    StartCoroutine(IOfflinePanel(false));
}

void UIManager::CustomRoomButton() {
    ConnectingPanel();
    m_connectingCustom = true;
    StartCoroutine(IOfflinePanel(true));
}

Routine UIManager::IOfflinePanel(bool custom) {
    // A connection that failed or was lost is made again; without the room service (no
    // network) or once the connection fails, the offline screen comes at once.
    if (Net())
        Net()->ConnectAgain();
    int t = 0;
    while (!NetManager::m_isConnected && Net() && Net()->Connecting() && t < kLobbyWait * 10) {
        co_await WaitForSeconds(0.1);
        ++t;
    }
    const bool wanted = custom ? m_connectingCustom : m_connectingMultiplayer;
    if (!wanted)
        co_return;  // closed meanwhile
    if (!NetManager::m_isConnected || !Net()) {
        m_connectingMultiplayer = m_connectingCustom = false;
        YouAreOfflinePanel();
        co_return;
    }
    NetManager::m_endMessage.clear();
    Write(m_menuMessageText, "");
    if (custom) {
        Net()->GetCustomRooms();
        CustomRoomPanel();
        co_return;
    }
    Net()->StartMultiplayer();
    // The search ends in a room (the table) or a failure; the connecting screen never stays.
    for (int s = 0; s < kSearchWait && ShownPanel() == m_connectingPanel; ++s)
        co_await WaitForSeconds(1);
    if (ShownPanel() == m_connectingPanel && m_connectingMultiplayer && Net() && !Net()->InRoom()) {
        Net()->CancelRequest();
        m_connectingMultiplayer = false;
        MainPanel();
        Write(m_menuMessageText, "No answer from the game server; try again.");
    }
}

void UIManager::ConnectingPanel() {
    Write(m_roomMessageText, "");
    Write(m_connectingText,
          Net() ? "Reaching the game server at " + Net()->ServerUrl() + "..." : std::string());
    ShowPanel(m_connectingPanel);
}

void UIManager::YouAreOfflinePanel() {
    std::string text = "The game server cannot be reached.";
    if (Net()) {
        text = "The game server at " + Net()->ServerUrl() + " cannot be reached.";
        const std::string& why = Net()->LastFailure();
        if (!why.empty() && why != "The game server cannot be reached.")
            text += "\n" + why;
    }
    Write(m_offlineText, text);
    ShowPanel(m_youAreOfflinePanel);
}

void UIManager::CustomRoomPanel() {
    ShowPanel(m_customRoomPanel);
}

void UIManager::RoomInvitePanel() {
    ShowPanel(m_roomInvitePanel);
}

void UIManager::CloseConnectingButton() {
    m_connectingMultiplayer = m_connectingCustom = false;
    if (Net())
        Net()->CancelRequest();
    MainPanel();
}

void UIManager::CloseYouAreOfflineButton() {
    MainPanel();
}

namespace {
void ClearRows(SceneObject* content) {
    if (!content)
        return;
    while (content->childCount() > 0) {
        SceneObject* row = content->GetChild(0);
        row->SetParent(nullptr);
        content->scene().Destroy(row);
    }
}
}  // namespace

void UIManager::CloseCustomRoomButton() {
    ClearRows(m_joinRoomContent);
    m_connectingCustom = false;
    if (Net())
        Net()->CancelRequest();
    MainPanel();
}

void UIManager::RefreshCustomRoomButton() {
    ClearRows(m_joinRoomContent);
    Write(m_roomMessageText, "");
    // The server searches all its rooms for the text, so a room beyond the first list is found.
    if (Net())
        Net()->GetCustomRooms(m_searchRoomInputField ? m_searchRoomInputField->text() : "");
}

void UIManager::SetCustomRooms(const std::vector<RoomListEntry>& rooms) {
    m_customRooms = rooms;
    ClearRows(m_joinRoomContent);
    if (!m_joinRoomContent || !m_makeRoomRow)
        return;
    for (const RoomListEntry& room : rooms) {
        RoomDisplay* row = m_makeRoomRow(m_joinRoomContent);
        auto fee = room.props.find("FEE");
        const std::string* feeText =
            fee == room.props.end() ? nullptr : std::get_if<std::string>(&fee->second);
        row->SetValues(room.name, room.hasPassword, feeText ? *feeText : std::string());
    }
    SearchRoomInputFieldOnValueChanged();
}

void UIManager::SearchRoomInputFieldOnValueChanged() {
    if (!m_joinRoomContent)
        return;
    const std::string search = m_searchRoomInputField ? m_searchRoomInputField->text() : "";
    for (int i = 0; i < m_joinRoomContent->childCount(); ++i) {
        SceneObject* row = m_joinRoomContent->GetChild(i);
        auto* display = row->GetComponent<RoomDisplay>();
        row->SetActive(
            search.empty() ||
            (display && ContainsIgnoringCase(ShownRoomName(display->GetRoomName()), search)));
    }
}

void UIManager::JoinCustomRoom(const std::string& roomName, const std::string& entranceFee,
                               const std::string& password) {
    Log::Debug("JoinCustomRoom ", roomName, " ", entranceFee);
    std::optional<int> fee = ParseFee(entranceFee);
    if (!fee || CloudService::m_coin < *fee) {
        NotEnoughPanel();
        return;
    }
    ConnectingPanel();
    if (Net())
        Net()->JoinCustomRoom(roomName, password, *fee);
}

void UIManager::CreateCustomRoomButton() {
    std::optional<int> fee =
        m_entranceFeeInputField ? ParseFee(m_entranceFeeInputField->text()) : std::nullopt;
    if (!fee || *fee < NetManager::kRandomMatchFee) {
        fee = NetManager::kRandomMatchFee;
        if (m_entranceFeeInputField)
            m_entranceFeeInputField->SetTextWithoutNotify(std::to_string(*fee));
    }
    std::string name = m_roomNameInputField ? m_roomNameInputField->text() : "";
    if (name.find_first_not_of(' ') == std::string::npos) {
        // A room is known by its name: nothing is created, nor charged, without one.
        Write(m_roomMessageText, "Give the room a name.");
        return;
    }
    // The suffix keeps names apart; the player never sees it.
    Random& random = Random::Default();
    name += "#";
    while (name.size() <= 13)
        name += static_cast<char>('0' + random.Range(0, 9));
    name += "#";
    if (CloudService::m_coin < *fee) {
        NotEnoughPanel();
        return;
    }
    ConnectingPanel();
    if (Net()) {
        Net()->CreateCustomRoom(name, m_passwordInputField ? m_passwordInputField->text() : "",
                                std::to_string(*fee), "CUSTOM");
    }
}

void UIManager::NewInvite(const std::string& entranceFee, const std::string& roomName) {
    m_inviteFee = entranceFee;
    m_inviteRoom = roomName;
    Write(m_entranceFeeTextRoomInvite, entranceFee);
    Write(m_roomNameTextRoomInvite, ShownRoomName(roomName));
    RoomInvitePanel();
}

void UIManager::AcceptInviteButton() {
    std::optional<int> fee = ParseFee(m_inviteFee);
    if (!fee || CloudService::m_coin < *fee) {
        NotEnoughPanel();
        return;
    }
    ConnectingPanel();
    if (Net())
        Net()->JoinCustomRoom(m_inviteRoom, "", *fee);
}

void UIManager::RoomFailed(const std::string& message) {
    Write(m_roomMessageText, message);
    // From the connecting screen back to the screen the request was made on.
    if (ShownPanel() == m_connectingPanel) {
        m_connectingMultiplayer = false;
        if (NetManager::m_roomCode == "CUSTOM") {
            CustomRoomPanel();
        } else {
            MainPanel();
            Write(m_menuMessageText, message);
        }
    }
}

void UIManager::OnlineEnded(const std::string& message) {
    Write(m_menuMessageText, message);
}

void UIManager::SetBackToMatch(bool shown) {
    Show(m_backToMatchButton, shown);
}

void UIManager::BackToMatchButton() {
    Show(m_backToMatchButton, false);
    if (!Net() || !Net()->SavedSeat())
        return;
    ConnectingPanel();
    Net()->RejoinSavedSeat();
}

void UIManager::SetTableNotice(const std::string& text) {
    Write(m_tableNoticeText, text);
    if (m_tableNoticeText)
        Show(&m_tableNoticeText->object(), !text.empty());
}

void UIManager::ShowServerSettlement(int pay) {
    Write(m_winCoinTextFinish, PlainNumber(pay));
    NewNotification(pay);
}

void UIManager::SetMultiplayerRoomName(const std::string& roomName) {
    Write(m_multiplayerRoomNameText, ShownRoomName(roomName));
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

void UIManager::FillBotsButton() {
    Show(m_fillBotsButton, false);
    if (Net())
        Net()->FillBotsButtoninCustomMode();
}

void UIManager::EmojiChoicesButton() {
    if (m_emojiChoices)
        m_emojiChoices->SetActive(!m_emojiChoices->activeSelf());
}

void UIManager::EmojiButton(int emojiID) {
    Show(m_emojiChoices, false);
    CardManager* cm = CardManager::m_instance;
    if (cm && cm->m_player && cm->m_player->m_playerMultiplayer)
        cm->m_player->m_playerMultiplayer->SendEmoji(emojiID);
}

}  // namespace fs
