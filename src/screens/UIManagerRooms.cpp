// The room screens' side of UIManager and the online parts of the table screen.
#include "cards/CardManager.h"
#include "online/NetManager.h"
#include "online/PlayerMultiplayer.h"
#include "online/RoomRules.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/MainMenuScreen.h"
#include "screens/RoomPanels.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "seats/Player.h"

namespace fs {

namespace {
// Lets callers pass table widgets that the scene may not have.
void Show(SceneObject* o, bool shown) {
    if (o)
        o->SetActive(shown);
}
void Write(Text* t, const std::string& text) {
    if (t)
        t->text = text;
}
// Read anew at each use instead of being kept in a variable, because the manager may be gone after
// a coroutine resumes from a wait.
NetManager* Net() {
    return NetManager::m_instance;
}
// Seconds the connecting screen waits for the lobby before it shows the offline screen.
constexpr int kLobbyWait = 15;
// Seconds a random search may keep the connecting screen up.
constexpr int kSearchWait = 20;

}  // namespace

// The flag marks the wait as still wanted. It must be set before the coroutine starts: with a
// connection already up, the waiting loop is skipped and the flag is checked at once.
void UIManager::MultiplayerButton() {
    if (CloudService::m_coin < NetManager::kRandomMatchFee) {
        NotEnoughPanel();
        return;
    }
    ConnectingPanel();
    if (auto* connecting = Screen<ConnectingScreen>())
        connecting->m_connectingMultiplayer = true;
    StartCoroutine(IOfflinePanel(false));
}

// No coins are checked here, since each room has its own fee; JoinCustomRoom compares that fee
// with the balance.
void UIManager::CustomRoomButton() {
    ConnectingPanel();
    if (auto* connecting = Screen<ConnectingScreen>())
        connecting->m_connectingCustom = true;
    StartCoroutine(IOfflinePanel(true));
}

// Runs in stages: wait for the connection, check that the player still wants it, then either list
// the rooms or search for a random match. Closing the connecting screen does not stop this
// routine; it only clears the flag tested after the wait.
Routine UIManager::IOfflinePanel(bool custom) {
    // A connection that failed or was lost is made again; without the room service (no
    // network) or once the connection fails, the offline screen comes at once.
    if (Net())
        Net()->ConnectAgain();
    int t = 0;
    // 15 times 10 steps of 0.1 seconds make the limit of about 15 seconds. The loop ends sooner
    // when the connection is made or is no longer being attempted.
    while (!NetManager::m_isConnected && Net() && Net()->Connecting() && t < kLobbyWait * 10) {
        co_await WaitForSeconds(0.1);
        ++t;
    }
    ConnectingScreen* connecting = Screen<ConnectingScreen>();
    if (!connecting)
        co_return;
    // Each mode reads its own flag, so a wait begun for a random match does not go on because
    // custom rooms were requested.
    const bool wanted =
        custom ? connecting->m_connectingCustom : connecting->m_connectingMultiplayer;
    if (!wanted)
        co_return;  // closed meanwhile
    if (!NetManager::m_isConnected || !Net()) {
        // Both flags are cleared so that another routine still waiting also finds its request
        // withdrawn and does not act after the offline screen is up.
        connecting->m_connectingMultiplayer = connecting->m_connectingCustom = false;
        YouAreOfflinePanel();
        co_return;
    }
    // The reason the last match ended is outdated once a new request goes ahead, so both the
    // stored text and the menu's line are emptied.
    NetManager::m_endMessage.clear();
    SetMenuMessage("");
    if (custom) {
        Net()->GetCustomRooms();
        CustomRoomPanel();
        co_return;
    }
    Net()->StartMultiplayer();
    // The search ends in a room (the table) or a failure; the connecting screen never stays.
    for (int s = 0; s < kSearchWait && m_stack.Screen() == connecting; ++s)
        co_await WaitForSeconds(1);
    // Checked again after the wait, because the player may have closed the screen or a room may
    // have been entered meanwhile. Only a search that is still open and has no room is cancelled;
    // the menu then tells the player why.
    if (m_stack.Screen() == connecting && connecting->m_connectingMultiplayer && Net() &&
        !Net()->InRoom()) {
        Net()->CancelRequest();
        connecting->m_connectingMultiplayer = false;
        MainPanel();
        SetMenuMessage("No answer from the game server; try again.");
    }
}

// Changes only what is shown; the callers set the flags and send the request. The list's old
// message is emptied so that an earlier failure is not taken for the result of this request.
void UIManager::ConnectingPanel() {
    ConnectingScreen* connecting = Screen<ConnectingScreen>();
    if (!connecting)
        return;
    // A failed request goes back to the screen it was asked from.
    Panel* from = m_stack.Screen();
    // When the connecting screen is already up, its recorded origin is kept. Otherwise it would
    // name itself as origin and RoomFailed could not find the way back.
    if (from != connecting)
        connecting->Open(Net() ? Net()->ServerUrl() : std::string(), from);
    if (auto* rooms = Screen<CustomRoomScreen>())
        rooms->SetMessage("");
    m_stack.Show(*connecting);
}

void UIManager::YouAreOfflinePanel() {
    if (auto* offline = Screen<OfflineScreen>()) {
        offline->Open(Net() ? Net()->ServerUrl() : std::string(),
                      Net() ? Net()->LastFailure() : std::string());
        m_stack.Show(*offline);
    }
}

void UIManager::CustomRoomPanel() {
    if (auto* rooms = Screen<CustomRoomScreen>())
        m_stack.Show(*rooms);
}

void UIManager::CreateRoomPanel() {
    if (auto* form = Screen<CreateRoomScreen>())
        m_stack.Show(*form);
}

void UIManager::RoomInvitePanel() {
    if (auto* invite = Screen<InviteScreen>())
        m_stack.Show(*invite);
}

// Both parts are needed: clearing the flags makes a waiting IOfflinePanel give up, and
// CancelRequest withdraws what was already sent.
void UIManager::CloseConnectingButton() {
    if (auto* connecting = Screen<ConnectingScreen>())
        connecting->m_connectingMultiplayer = connecting->m_connectingCustom = false;
    if (Net())
        Net()->CancelRequest();
    MainPanel();
}

void UIManager::CloseYouAreOfflineButton() {
    MainPanel();
}

// Empties the list on leaving, and clears only the custom flag because this screen belongs to that
// mode.
void UIManager::CloseCustomRoomButton() {
    if (auto* rooms = Screen<CustomRoomScreen>())
        rooms->Clear();
    if (auto* connecting = Screen<ConnectingScreen>())
        connecting->m_connectingCustom = false;
    if (Net())
        Net()->CancelRequest();
    MainPanel();
}

void UIManager::RefreshCustomRoomButton() {
    if (auto* rooms = Screen<CustomRoomScreen>())
        rooms->Refresh();
}

void UIManager::SetCustomRooms(const std::vector<RoomListEntry>& rooms) {
    if (auto* screen = Screen<CustomRoomScreen>())
        screen->SetRooms(rooms);
}

void UIManager::SearchRoomInputFieldOnValueChanged() {
    if (auto* rooms = Screen<CustomRoomScreen>())
        rooms->Filter();
}

void UIManager::JoinCustomRoom(const std::string& roomName, const std::string& entranceFee,
                               const std::string& password) {
    Log::Debug("JoinCustomRoom ", roomName, " ", entranceFee);
    // A fee text that cannot be parsed yields no value and is treated like a fee the player cannot
    // pay. With a fee of 2000, a balance of 1999 stops here and 2000 goes on; no request has been
    // sent at this point.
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
    if (auto* form = Screen<CreateRoomScreen>())
        form->Create();
}

// The details are filled in before the screen is shown, replacing those of an earlier invite.
void UIManager::NewInvite(const std::string& entranceFee, const std::string& roomName) {
    if (auto* invite = Screen<InviteScreen>())
        invite->SetInvite(entranceFee, roomName);
    RoomInvitePanel();
}

void UIManager::AcceptInviteButton() {
    if (auto* invite = Screen<InviteScreen>())
        invite->Accept();
}

// If the connecting screen is not up, the player stays on the current screen and only the list
// receives the message. Otherwise the origin recorded by ConnectingPanel decides where to return.
void UIManager::RoomFailed(const std::string& message) {
    ConnectingScreen* connecting = Screen<ConnectingScreen>();
    auto* rooms = Screen<CustomRoomScreen>();
    auto* form = Screen<CreateRoomScreen>();
    if (!connecting || m_stack.Screen() != connecting) {
        // A search of the list: the reason stands on the list.
        if (rooms)
            rooms->SetMessage(message);
        return;
    }
    // From the connecting screen back to the screen the request was made on, with the reason.
    connecting->m_connectingMultiplayer = false;
    Panel* from = connecting->from();
    // The form is tested first because a failed creation must return to it even when the room code
    // is "CUSTOM", which alone would lead to the list. A request from neither screen and without
    // that code ends on the main menu.
    if (form && from == form) {
        CreateRoomPanel();
        form->SetMessage(message);
    } else if (rooms && (from == rooms || NetManager::m_roomCode == "CUSTOM")) {
        CustomRoomPanel();
        rooms->SetMessage(message);
    } else {
        MainPanel();
        SetMenuMessage(message);
    }
}

void UIManager::OnlineEnded(const std::string& message) {
    SetMenuMessage(message);
}

// The result points into the table panel, which keeps ownership, so callers fetch it for each
// operation and test it for null.
RoomWidgets* UIManager::Room() const {
    TablePanel* table = Screen<TablePanel>();
    return table ? &table->m_room : nullptr;
}

void UIManager::SetMenuMessage(const std::string& message) {
    if (auto* menu = Screen<MainMenuScreen>())
        menu->SetMessage(message);
}

void UIManager::SetBackToMatch(bool shown) {
    if (auto* menu = Screen<MainMenuScreen>())
        menu->ShowBackToMatch(shown);
}

void UIManager::BackToMatchButton() {
    // Hidden before the seat is checked, so a button whose seat is no longer saved disappears on
    // the first press.
    SetBackToMatch(false);
    if (!Net() || !Net()->SavedSeat())
        return;
    ConnectingPanel();
    Net()->RejoinSavedSeat();
}

// The text also decides visibility: an empty one hides the label's whole object, so callers clear
// the notice by passing "".
void UIManager::SetTableNotice(const std::string& text) {
    RoomWidgets* room = Room();
    if (!room || !room->notice)
        return;
    room->notice->text = text;
    room->notice->object().SetActive(!text.empty());
}

// The finish panel and the notice receive the same figure, so they agree; a pay of -1500 reads
// "-1500" in the notice. The balance itself is not changed here.
void UIManager::ShowServerSettlement(int pay) {
    if (auto* finish = Screen<FinishOverlay>())
        finish->SetCoinsWon(pay);
    NewNotification(pay);
}

// The name goes through ShownRoomName first, so the label may differ from the name used for
// joining.
void UIManager::SetMultiplayerRoomName(const std::string& roomName) {
    if (RoomWidgets* room = Room())
        Write(room->roomName, ShownRoomName(roomName));
}

// The table is brought up first because the waiting panel is one of its widgets.
void UIManager::OpenWaitingPlayers() {
    GamePanel();
    if (RoomWidgets* room = Room())
        Show(room->waiting, true);
}

// The fill button is hidden as well, since it makes sense only while seats are awaited. SetFill
// can show it again for the next wait.
void UIManager::CloseWaitingPlayers() {
    if (RoomWidgets* room = Room()) {
        Show(room->waiting, false);
        Show(room->fillBots, false);
    }
}

void UIManager::SetFill(bool shown) {
    if (RoomWidgets* room = Room())
        Show(room->fillBots, shown);
}

// The button goes away before the request is sent, so a quick second press does not send another.
void UIManager::FillBotsButton() {
    SetFill(false);
    if (Net())
        Net()->FillBotsButtoninCustomMode();
}

void UIManager::EmojiChoicesButton() {
    RoomWidgets* room = Room();
    if (room && room->emojiChoices)
        room->emojiChoices->SetActive(!room->emojiChoices->activeSelf());
}

// The choices close even when nothing can be sent. Sending needs a card manager, a local player
// and that player's online part; if one is missing, the choice is dropped.
void UIManager::EmojiButton(int emojiID) {
    if (RoomWidgets* room = Room())
        Show(room->emojiChoices, false);
    CardManager* cm = CardManager::m_instance;
    if (cm && cm->m_player && cm->m_player->m_playerMultiplayer)
        cm->m_player->m_playerMultiplayer->SendEmoji(emojiID);
}

}  // namespace fs
