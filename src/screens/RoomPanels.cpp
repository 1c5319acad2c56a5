/*
 * Builds the online screens (connecting, offline, the room list, the create form, the invitation)
 * and turns what the player enters there into requests. Buttons go to the UIManager; Refresh,
 * Create and Accept speak to the NetManager, and only when one exists. Room lists come back
 * through SetRooms, which rebuilds the rows and applies the search text. Create and Accept compare
 * the fee with the cached coins before they open the connecting panel and send anything.
 */
#include "screens/RoomPanels.h"

#include <cctype>
#include <functional>
#include <optional>

#include "online/NetManager.h"
#include "online/RoomRules.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "screens/RoomDisplay.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {

// Looked up on each use and may be null, so every caller checks it before sending.
NetManager* Net() {
    return NetManager::m_instance;
}

// Gives TextOf something lasting to refer to when there is no text widget, as it returns a
// reference.
const std::string kNoText;

const std::string& TextOf(const Text* text) {
    return text ? text->text : kNoText;
}

void Write(Text* text, const std::string& value) {
    if (text)
        text->text = value;
}

// `onEnd` may be empty: the create form passes nullptr for its fields, which are read only when
// Create runs, and the check in the handler then makes the end of an edit do nothing.
InputField* MakeField(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at, float w,
                      int limit, std::function<void()> onEnd) {
    SceneObject* box = &MakeBox(scene, parent, name, at, w, 70, {1, 1, 1, 1})->object();
    auto* field = box->AddComponent<InputField>();
    field->characterLimit = limit;
    field->onEndEdit = [onEnd = std::move(onEnd)](const std::string&) {
        if (onEnd)
            onEnd();
    };
    return field;
}

// One row of the room list: name, fee, password field and join.
RoomDisplay* MakeRoomRow(SceneObject* content) {
    Scene& scene = content->scene();
    // Counted before the row is added, so it is the new row's own index: the first lies at 0, the
    // third at -180. Rows left over from an earlier list would push the new ones down, which is
    // why SetRooms clears first.
    const int index = content->childCount();
    SceneObject* row = MakeGroup(scene, content, "RoomRow" + std::to_string(index),
                                 {0, -90.0f * static_cast<float>(index), 0});
    auto* display = row->AddComponent<RoomDisplay>();
    display->m_roomNameText = MakeText(scene, row, "RoomName", {-420, 0, 0});
    display->m_entranceFeeText = MakeText(scene, row, "RoomFee", {-120, 0, 0});
    // The handlers hold a plain pointer to the RoomDisplay. It sits on the row that also holds
    // these widgets, so they belong to the same object tree.
    display->m_passwordInputFiled =
        MakeField(scene, row, "RoomPassword", {130, 0, 0}, 280, 128,
                  [display] { display->PasswordInputFiledOnValueChanged(); });
    display->m_passwordInputFiled->secret = true;
    display->m_joinRoomButton = MakeButton(scene, row, "JoinRoomButton", {420, 0, 0}, "Join",
                                           [display] { display->JoinRoomButton(); });
    // Shorter than the row step, so that the rows' buttons stand apart.
    SetSize(&display->m_joinRoomButton->object(), 220, 70);
    return display;
}

// Lowers copies of both texts and looks for one in the other, so "ann" is found in "Joanna". An
// empty part is found in every text.
bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    // Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
    // negative values, which a plain char can hold for non-ASCII bytes.
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

}  // namespace

// --- connecting ---

SceneObject* ConnectingScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* p = MenuBackdrop(scene, parent, Name(), "Connecting...");
    m_connectingText = MakeText(scene, p, "ConnectingText", {0, 60, 0});
    SetSize(&m_connectingText->object(), 1500, 60);
    MakeButton(scene, p, "CloseConnectingButton", {0, -200, 0}, "Cancel",
               [u] { u->CloseConnectingButton(); });
    return p;
}

void ConnectingScreen::Back() {
    ui.CloseConnectingButton();
}

// Only remembers the panel the player came from and writes the line; it does not show the screen.
// An empty address clears the line, so that no half sentence appears.
void ConnectingScreen::Open(const std::string& serverUrl, Panel* from) {
    m_from = from;
    Write(m_connectingText,
          serverUrl.empty() ? std::string() : "Reaching the game server at " + serverUrl + "...");
}

const std::string& ConnectingScreen::text() const {
    return TextOf(m_connectingText);
}

// --- offline ---

SceneObject* OfflineScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* p = MenuBackdrop(scene, parent, Name(), "You are offline");
    // The same sentence Open falls back to, so the screen reads properly even before Open is
    // called.
    m_offlineText =
        MakeText(scene, p, "OfflineText", {0, 60, 0}, "The game server cannot be reached.");
    SetSize(&m_offlineText->object(), 1600, 140);
    MakeButton(scene, p, "CloseYouAreOfflineButton", {0, -200, 0}, "Back",
               [u] { u->CloseYouAreOfflineButton(); });
    return p;
}

void OfflineScreen::Back() {
    ui.CloseYouAreOfflineButton();
}

// Without an address the general sentence stands alone and the reason is left out. With one, the
// sentence names the server and the reason follows on a second line, unless it is empty or just
// repeats the general sentence.
void OfflineScreen::Open(const std::string& serverUrl, const std::string& why) {
    const std::string unreachable = "The game server cannot be reached.";
    std::string text = unreachable;
    if (!serverUrl.empty()) {
        text = "The game server at " + serverUrl + " cannot be reached.";
        if (!why.empty() && why != unreachable)
            text += "\n" + why;
    }
    Write(m_offlineText, text);
}

const std::string& OfflineScreen::text() const {
    return TextOf(m_offlineText);
}

// --- the custom-room list ---

SceneObject* CustomRoomScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* custom = MenuBackdrop(scene, parent, Name(), "Custom rooms");
    MakeText(scene, custom, "SearchLabel", {-720, 330, 0}, "Search");
    // Runs when an edit ends, since MakeField attaches it to onEndEdit, whatever the manager's
    // method name suggests.
    m_search = MakeField(scene, custom, "SearchRoomInput", {-420, 330, 0}, 420, 64,
                         [u] { u->SearchRoomInputFieldOnValueChanged(); });
    MakeButton(scene, custom, "RefreshCustomRoomButton", {-10, 330, 0}, "Refresh",
               [u] { u->RefreshCustomRoomButton(); });
    MakeButton(scene, custom, "NewRoomButton", {620, 330, 0}, "New room",
               [u] { u->CreateRoomPanel(); });
    // The list's columns, over the rows (their x as in MakeRoomRow, from the list's own).
    constexpr float kListX = -100, kListY = 180;
    // The offsets must match those in MakeRoomRow. With the list at x -100 the headings land at
    // -520, -220 and 30, each 75 above the first row.
    const std::pair<const char*, float> headings[] = {
        {"Room", -420}, {"Fee", -120}, {"Password", 130}};
    for (const auto& [heading, x] : headings) {
        Text* text = MakeText(scene, custom, std::string("Heading") + heading,
                              {kListX + x, kListY + 75, 0}, heading);
        SetFont(text, 26, true);
        text->color = {0.8f, 0.85f, 0.8f, 1};
    }
    // Holds nothing but the rows: Clear empties it completely and MakeRoomRow numbers by its child
    // count, so other widgets must stay out of it.
    m_rows = MakeGroup(scene, custom, "JoinRoomContent", {kListX, kListY, 0});
    m_message = MakeText(scene, custom, "RoomMessage", {0, -440, 0});
    SetSize(&m_message->object(), 1600, 60);
    MakeButton(scene, custom, "CloseCustomRoomButton", {800, 450, 0}, "Back",
               [u] { u->CloseCustomRoomButton(); });
    return custom;
}

void CustomRoomScreen::Back() {
    ui.CloseCustomRoomButton();
}

void CustomRoomScreen::Clear() {
    if (!m_rows)
        return;
    // Detaching the row is what lowers the child count and ends the loop, whether or not Destroy
    // removes the object at once.
    while (m_rows->childCount() > 0) {
        SceneObject* row = m_rows->GetChild(0);
        row->SetParent(nullptr);
        m_rows->scene().Destroy(row);
    }
}

// Empties the list and the message before asking, so old rows cannot be joined while the answer is
// awaited. The new rows arrive through SetRooms; without a NetManager the list stays empty.
void CustomRoomScreen::Refresh() {
    Clear();
    SetMessage("");
    // The server searches all its rooms for the text, so a room beyond the first list is found.
    if (Net())
        Net()->GetCustomRooms(m_search ? m_search->text() : "");
}

// The list is copied before the check for the row group, so it is kept even when the screen was
// not built yet.
void CustomRoomScreen::SetRooms(const std::vector<RoomListEntry>& rooms) {
    m_rooms = rooms;
    Clear();
    if (!m_rows)
        return;
    for (const RoomListEntry& room : rooms) {
        RoomDisplay* row = MakeRoomRow(m_rows);
        // The fee may be missing or held as another type than string; find and get_if cover both,
        // and the row then shows an empty fee instead of being dropped.
        auto fee = room.props.find("FEE");
        const std::string* feeText =
            fee == room.props.end() ? nullptr : std::get_if<std::string>(&fee->second);
        row->SetValues(room.name, room.hasPassword, feeText ? *feeText : std::string());
    }
    // The new rows start out visible, so the text still in the search field has to be applied to
    // them again.
    Filter();
}

// Hides rows without removing them, so clearing the search brings them back without a request. It
// compares the whole shown name, not just the 15 characters the row has room for, so a match may
// lie in the part that is cut off.
void CustomRoomScreen::Filter() {
    if (!m_rows)
        return;
    const std::string search = m_search ? m_search->text() : "";
    for (int i = 0; i < m_rows->childCount(); ++i) {
        SceneObject* row = m_rows->GetChild(i);
        auto* display = row->GetComponent<RoomDisplay>();
        row->SetActive(
            search.empty() ||
            (display && ContainsIgnoringCase(ShownRoomName(display->GetRoomName()), search)));
    }
}

void CustomRoomScreen::SetMessage(const std::string& message) {
    Write(m_message, message);
}

const std::string& CustomRoomScreen::message() const {
    return TextOf(m_message);
}

// --- the create form ---

SceneObject* CreateRoomScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* form = MenuBackdrop(scene, parent, Name(), "New room");
    // Right-aligned labels in one column: centred on -330 and 300 wide, they end at -180, just
    // before the fields, which are centred on 100 and 520 wide and so begin at -160.
    auto label = [&](const char* name, float y, const char* text) {
        Text* t = MakeText(scene, form, name, {-330, y, 0}, text);
        SetSize(&t->object(), 300, 60);
        SetFont(t, 40, false);
        t->object().GetComponent<TextStyle>()->align = TextAlign::Right;
    };
    label("RoomNameLabel", 240, "Name");
    m_name = MakeField(scene, form, "RoomNameInput", {100, 240, 0}, 520, 40, nullptr);
    label("PasswordLabel", 140, "Password");
    // The same limit of 128 as the password field in the room list, so a password that can be set
    // here can also be typed in full there.
    m_password = MakeField(scene, form, "PasswordInput", {100, 140, 0}, 520, 128, nullptr);
    m_password->secret = true;
    Text* hint = MakeText(scene, form, "PasswordHint", {100, 85, 0}, "Empty: anyone may join.");
    SetSize(&hint->object(), 520, 40);
    SetFont(hint, 26, false);
    label("FeeLabel", 10, "Fee");
    m_fee = MakeField(scene, form, "EntranceFeeInput", {100, 10, 0}, 520, 10, nullptr);
    // Starts at the lowest fee Create accepts, so an untouched form is valid as far as the fee
    // goes.
    m_fee->SetTextWithoutNotify(std::to_string(NetManager::kRandomMatchFee));
    MakeButton(scene, form, "CreateCustomRoomButton", {0, -140, 0}, "Create",
               [u] { u->CreateCustomRoomButton(); });
    m_message = MakeText(scene, form, "CreateRoomMessage", {0, -260, 0});
    SetSize(&m_message->object(), 1600, 60);
    MakeButton(scene, form, "CloseCreateRoomButton", {800, 450, 0}, "Back",
               [u] { u->CustomRoomPanel(); });
    return form;
}

// Returns to the room list the form belongs to, as its Back button does, and not to the main menu.
void CreateRoomScreen::Back() {
    ui.CustomRoomPanel();
}

// Checks in order: the fee is corrected, a blank name stops with a message, and too few coins lead
// to the not-enough screen. Only after these does the request go out.
void CreateRoomScreen::Create() {
    std::optional<int> fee = m_fee ? ParseFee(m_fee->text()) : std::nullopt;
    // A fee that cannot be read or is too low does not stop the creation: it is raised to the
    // minimum, and the field is rewritten so that the player sees the figure used.
    if (!fee || *fee < NetManager::kRandomMatchFee) {
        fee = NetManager::kRandomMatchFee;
        if (m_fee)
            m_fee->SetTextWithoutNotify(std::to_string(*fee));
    }
    std::string name = m_name ? m_name->text() : "";
    // True for an empty name as well as for one made of spaces only.
    if (name.find_first_not_of(' ') == std::string::npos) {
        // A room is known by its name: nothing is created, nor charged, without one.
        SetMessage("Give the room a name.");
        return;
    }
    SetMessage("");
    // The suffix keeps names apart; the player never sees it.
    Random& random = Random::Default();
    // Digits are added until the name has 14 characters, then the closing mark: "Ann" becomes
    // "Ann#", gets 10 digits and ends as 15 characters.
    name += "#";
    while (name.size() <= 13)
        name += static_cast<char>('0' + random.Range(0, 9));
    name += "#";
    // Having exactly the fee is enough. The check comes before the connecting panel, so a player
    // short of coins never sees it.
    if (CloudService::m_coin < *fee) {
        ui.NotEnoughPanel();
        return;
    }
    // Opened before the request is made, so that a panel shown in answer to the request comes
    // after this one and is not replaced by it.
    ui.ConnectingPanel();
    if (Net())
        Net()->CreateCustomRoom(name, m_password ? m_password->text() : "", std::to_string(*fee),
                                "CUSTOM");
}

void CreateRoomScreen::SetMessage(const std::string& message) {
    Write(m_message, message);
}

const std::string& CreateRoomScreen::message() const {
    return TextOf(m_message);
}

// --- the invitation ---

SceneObject* InviteScreen::Build(Scene& scene, SceneObject* parent) {
    UIManager* u = &ui;
    SceneObject* invite = MenuBackdrop(scene, parent, Name(), "Invitation");
    m_roomNameText = MakeText(scene, invite, "InviteRoomName", {0, 120, 0});
    m_feeText = MakeText(scene, invite, "InviteFee", {0, 40, 0});
    MakeButton(scene, invite, "AcceptInviteButton", {-150, -150, 0}, "Join",
               [u] { u->AcceptInviteButton(); });
    MakeButton(scene, invite, "CloseInviteButton", {150, -150, 0}, "Not now",
               [u] { u->MainPanel(); });
    return invite;
}

void InviteScreen::Back() {
    ui.MainPanel();
}

// Keeps the fee and room name as received for Accept, and shows the name in its display form.
// Accept never reads the widgets, so the shown text can change without affecting which room is
// joined.
void InviteScreen::SetInvite(const std::string& entranceFee, const std::string& roomName) {
    m_fee = entranceFee;
    m_room = roomName;
    Write(m_feeText, entranceFee);
    Write(m_roomNameText, ShownRoomName(roomName));
}

// A fee that cannot be read is treated like one the player cannot pay, so no join is sent with an
// unknown price.
void InviteScreen::Accept() {
    std::optional<int> fee = ParseFee(m_fee);
    if (!fee || CloudService::m_coin < *fee) {
        ui.NotEnoughPanel();
        return;
    }
    // The join uses the stored name, not the shown one, and an empty password, as SetInvite
    // receives none.
    ui.ConnectingPanel();
    if (Net())
        Net()->JoinCustomRoom(m_room, "", *fee);
}

}  // namespace fs
