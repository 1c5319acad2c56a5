#include "app/RoomScreens.h"

#include "app/Layout.h"
#include "app/MenuScreens.h"
#include "app/UiPanel.h"
#include "app/Widgets.h"
#include "app/content/AvatarContent.h"
#include "online/NetManager.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "screens/PanelStack.h"
#include "screens/RoomDisplay.h"
#include "screens/UIManager.h"

namespace fs {

namespace {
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
    const int index = content->childCount();
    SceneObject* row = MakeGroup(scene, content, "RoomRow" + std::to_string(index),
                                 {0, -90.0f * static_cast<float>(index), 0});
    auto* display = row->AddComponent<RoomDisplay>();
    display->m_roomNameText = MakeText(scene, row, "RoomName", {-420, 0, 0});
    display->m_entranceFeeText = MakeText(scene, row, "RoomFee", {-120, 0, 0});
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

// "Connecting...": the lobby is being reached. Escape cancels, as its button does.
class ConnectingScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "ConnectingPanel"; }
    void Back() override { ui.CloseConnectingButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* p = ui.m_connectingPanel = MenuBackdrop(scene, root, Name(), "Connecting...");
        ui.m_connectingText = MakeText(scene, p, "ConnectingText", {0, 60, 0});
        SetSize(&ui.m_connectingText->object(), 1500, 60);
        MakeButton(scene, p, "CloseConnectingButton", {0, -200, 0}, "Cancel",
                   [u] { u->CloseConnectingButton(); });
        return p;
    }
};

// "You are offline": the server could not be reached, and which one. Escape goes back to the
// menu.
class OfflineScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "YouAreOfflinePanel"; }
    void Back() override { ui.CloseYouAreOfflineButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* p = ui.m_youAreOfflinePanel =
            MenuBackdrop(scene, root, Name(), "You are offline");
        ui.m_offlineText =
            MakeText(scene, p, "OfflineText", {0, 60, 0}, "The game server cannot be reached.");
        SetSize(&ui.m_offlineText->object(), 1600, 140);
        MakeButton(scene, p, "CloseYouAreOfflineButton", {0, -200, 0}, "Back",
                   [u] { u->CloseYouAreOfflineButton(); });
        return p;
    }
};

// The custom rooms: the list with its search on the left, the create form on the right.
// Escape goes back to the menu.
class CustomRoomScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "CustomRoomPanel"; }
    void Back() override { ui.CloseCustomRoomButton(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* custom = ui.m_customRoomPanel =
            MenuBackdrop(scene, root, Name(), "Custom room");
        MakeText(scene, custom, "SearchLabel", {-720, 330, 0}, "Search");
        ui.m_searchRoomInputField = MakeField(scene, custom, "SearchRoomInput", {-420, 330, 0}, 420,
                                              64, [u] { u->SearchRoomInputFieldOnValueChanged(); });
        MakeButton(scene, custom, "RefreshCustomRoomButton", {-10, 330, 0}, "Refresh",
                   [u] { u->RefreshCustomRoomButton(); });
        // The list's columns, over the rows (their x as in MakeRoomRow, from the list's own).
        constexpr float kListX = -300, kListY = 180;
        const std::pair<const char*, float> headings[] = {
            {"Room", -420}, {"Fee", -120}, {"Password", 130}};
        for (const auto& [heading, x] : headings) {
            Text* text = MakeText(scene, custom, std::string("Heading") + heading,
                                  {kListX + x, kListY + 75, 0}, heading);
            SetFont(text, 26, true);
            text->color = {0.8f, 0.85f, 0.8f, 1};
        }
        ui.m_joinRoomContent = MakeGroup(scene, custom, "JoinRoomContent", {kListX, kListY, 0});
        ui.m_makeRoomRow = MakeRoomRow;
        MakeText(scene, custom, "CreateLabel", {620, 330, 0}, "New room");
        MakeText(scene, custom, "RoomNameLabel", {420, 240, 0}, "Name");
        ui.m_roomNameInputField =
            MakeField(scene, custom, "RoomNameInput", {720, 240, 0}, 380, 40, nullptr);
        MakeText(scene, custom, "PasswordLabel", {420, 150, 0}, "Password");
        ui.m_passwordInputField =
            MakeField(scene, custom, "PasswordInput", {720, 150, 0}, 380, 128, nullptr);
        ui.m_passwordInputField->secret = true;
        MakeText(scene, custom, "FeeLabel", {420, 60, 0}, "Fee");
        ui.m_entranceFeeInputField =
            MakeField(scene, custom, "EntranceFeeInput", {720, 60, 0}, 380, 10, nullptr);
        ui.m_entranceFeeInputField->SetTextWithoutNotify("1500");
        MakeButton(scene, custom, "CreateCustomRoomButton", {620, -40, 0}, "Create",
                   [u] { u->CreateCustomRoomButton(); });
        ui.m_roomMessageText = MakeText(scene, custom, "RoomMessage", {0, -440, 0});
        MakeButton(scene, custom, "CloseCustomRoomButton", {800, 450, 0}, "Back",
                   [u] { u->CloseCustomRoomButton(); });
        return custom;
    }
};

// An invitation into a room. Escape says "Not now".
class InviteScreen : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "RoomInvitePanel"; }
    void Back() override { ui.MainPanel(); }
    SceneObject* Build(Scene& scene, SceneObject* root) override {
        UIManager* u = &ui;
        SceneObject* invite = ui.m_roomInvitePanel =
            MenuBackdrop(scene, root, Name(), "Invitation");
        ui.m_roomNameTextRoomInvite = MakeText(scene, invite, "InviteRoomName", {0, 120, 0});
        ui.m_entranceFeeTextRoomInvite = MakeText(scene, invite, "InviteFee", {0, 40, 0});
        MakeButton(scene, invite, "AcceptInviteButton", {-150, -150, 0}, "Join",
                   [u] { u->AcceptInviteButton(); });
        MakeButton(scene, invite, "CloseInviteButton", {150, -150, 0}, "Not now",
                   [u] { u->MainPanel(); });
        return invite;
    }
};
}  // namespace

void BuildRoomScreens(Scene& scene, SceneObject* root, UIManager& ui) {
    UIManager* u = &ui;
    // The main menu's ways in, and why the last online match ended.
    MakeButton(scene, ui.m_mainPanel, "MultiplayerButton", {-400, 80, 0}, "Play online",
               [u] { u->MultiplayerButton(); });
    MakeButton(scene, ui.m_mainPanel, "CustomRoomButton", {400, 80, 0}, "Custom rooms",
               [u] { u->CustomRoomButton(); });
    ui.m_menuMessageText =
        MakeText(scene, ui.m_mainPanel, "OnlineMessage", {0, -60, 0}, NetManager::m_endMessage);
    // A seat of a server-run match this device left unfinished (killed, lost connection).
    ui.m_backToMatchButton = &MakeButton(scene, ui.m_mainPanel, "BackToMatchButton", {0, -150, 0},
                                         "Back to your match", [u] { u->BackToMatchButton(); })
                                  ->object();
    ui.m_backToMatchButton->SetActive(false);
    PanelStack& panels = ui.panels();
    panels.Add<CustomRoomScreen>(scene, root, ui);
    panels.Add<InviteScreen>(scene, root, ui);
    panels.Add<OfflineScreen>(scene, root, ui);
    panels.Add<ConnectingScreen>(scene, root, ui);
}

void BuildOnlineTable(Scene& scene, SceneObject* game, UIManager& ui) {
    UIManager* u = &ui;
    ui.m_multiplayerRoomNameText = MakeText(scene, game, "RoomNameText", layout::kRoomName);
    SetSize(&ui.m_multiplayerRoomNameText->object(), layout::kRoomNameWidth, 50);
    SetFont(ui.m_multiplayerRoomNameText, 30, true);
    ui.m_multiplayerRoomNameText->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    ui.m_waitingPlayersPanel = MakeGroup(scene, game, "WaitingPlayersPanel", layout::kWaitingText);
    SetFont(MakeText(scene, ui.m_waitingPlayersPanel, "WaitingText", {0, 0, 0},
                     "Waiting for players..."),
            44, true);
    ui.m_waitingPlayersPanel->SetActive(false);
    ui.m_tableNoticeText = MakeText(scene, game, "TableNotice", layout::kTableNotice);
    SetFont(ui.m_tableNoticeText, 40, true);
    ui.m_tableNoticeText->object().SetActive(false);
    ui.m_fillBotsButton =
        &MakeButton(scene, game, "FillBotsButton", layout::kFillBotsButton, "Fill with bots", [u] {
             u->FillBotsButton();
         })->object();
    ui.m_fillBotsButton->SetActive(false);
    // The emoji button and its choices, shown online with the ready panel.
    MakeButton(scene, ui.m_emojiButtonGame, "EmojiChoicesButton", {90, 0, 0}, "Emoji",
               [u] { u->EmojiChoicesButton(); });
    // Right of the player's avatar and above the button, two rows of five inside the screen.
    ui.m_emojiChoices = MakeGroup(scene, ui.m_emojiButtonGame, "EmojiChoices", {400, 150, 0});
    const std::vector<Sprite>& emoji = content::EmojiPictures();
    for (size_t i = 0; i < emoji.size(); ++i) {
        const int id = static_cast<int>(i);
        Button* b = MakeButton(
            scene, ui.m_emojiChoices, "Emoji" + std::to_string(i),
            {-200.0f + 100.0f * static_cast<float>(i % 5), 100.0f * static_cast<float>(i / 5), 0},
            "", [u, id] { u->EmojiButton(id); });
        SetSize(&b->object(), 90, 90);
        Image* picture = MakeImage(scene, &b->object(), "Picture", {0, 0, 0});
        picture->sprite = emoji[i];
        SetSize(&picture->object(), 80, 80);
    }
    ui.m_emojiChoices->SetActive(false);
}

}  // namespace fs
