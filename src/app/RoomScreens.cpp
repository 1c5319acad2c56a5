/*
 * Builds the widgets for online play in two places: the main menu with its room panels, and the
 * game table. Button callbacks only forward to UIManager, which holds the behaviour. Widgets that
 * depend on the online state start hidden and are handed over, through MainMenuScreen or
 * RoomWidgets, to the code that shows them later.
 */
#include "app/RoomScreens.h"

#include "app/content/AvatarContent.h"
#include "online/NetManager.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "screens/MainMenuScreen.h"
#include "screens/PanelStack.h"
#include "screens/RoomPanels.h"
#include "screens/TableLayout.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

// The main menu has to be built and registered first, because the buttons hang under its root and
// the panel stack is asked for its screen.
void BuildRoomScreens(Scene& scene, SceneObject* root, UIManager& ui) {
    // Callbacks copy this pointer, so the UIManager must live as long as the buttons do.
    UIManager* u = &ui;
    // The main menu's ways in, and why the last online match ended.
    MakeButton(scene, ui.MainMenuRoot(), "MultiplayerButton", {-400, 80, 0}, "Play online",
               [u] { u->MultiplayerButton(); });
    MakeButton(scene, ui.MainMenuRoot(), "CustomRoomButton", {400, 80, 0}, "Custom rooms",
               [u] { u->CustomRoomButton(); });
    // The text is read once, while building, so a later change of the end message needs the menu's
    // widget handle to show up.
    Text* message =
        MakeText(scene, ui.MainMenuRoot(), "OnlineMessage", {0, -60, 0}, NetManager::m_endMessage);
    // A seat of a server-run match this device left unfinished (killed, lost connection).
    SceneObject* backToMatch =
        &MakeButton(scene, ui.MainMenuRoot(), "BackToMatchButton", {0, 230, 0},
                    "Back to your match", [u] { u->BackToMatchButton(); })
             ->object();
    SetSize(backToMatch, 440, 90);
    backToMatch->SetActive(false);
    // Without a registered main menu screen the widgets still exist, but nothing is given a handle
    // to them here.
    if (auto* menu = ui.panels().Get<MainMenuScreen>())
        menu->SetOnlineWidgets(message, backToMatch);
    PanelStack& panels = ui.panels();
    panels.Add<CustomRoomScreen>(scene, root, ui);
    panels.Add<CreateRoomScreen>(scene, root, ui);
    panels.Add<InviteScreen>(scene, root, ui);
    panels.Add<OfflineScreen>(scene, root, ui);
    panels.Add<ConnectingScreen>(scene, root, ui);
}

// Fills in the name, waiting, notice, bot and emoji choice fields of `room`. Its emojiButton is
// input, not output: it must already be set, since the emoji widgets are built as its children.
void BuildOnlineTable(Scene& scene, SceneObject* game, RoomWidgets& room, UIManager& ui) {
    UIManager* u = &ui;
    room.roomName = MakeText(scene, game, "RoomNameText", layout::kRoomName);
    SetSize(&room.roomName->object(), layout::kRoomNameWidth, 50);
    SetFont(room.roomName, 30, true);
    room.roomName->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    room.waiting = MakeGroup(scene, game, "WaitingPlayersPanel", layout::kWaitingText);
    SetFont(MakeText(scene, room.waiting, "WaitingText", {0, 0, 0}, "Waiting for players..."), 44,
            true);
    // Hiding the group hides the text inside it too, so one switch on room.waiting is enough.
    room.waiting->SetActive(false);
    room.notice = MakeText(scene, game, "TableNotice", layout::kTableNotice);
    SetFont(room.notice, 40, true);
    room.notice->object().SetActive(false);
    room.fillBots =
        &MakeButton(scene, game, "FillBotsButton", layout::kFillBotsButton, "Fill with bots", [u] {
             u->FillBotsButton();
         })->object();
    // Hidden like the waiting group and the notice, so a table without a room shows none of the
    // three.
    room.fillBots->SetActive(false);
    // The emoji button and its choices, shown online with the ready panel.
    MakeButton(scene, room.emojiButton, "EmojiChoicesButton", {90, 0, 0}, "Emoji",
               [u] { u->EmojiChoicesButton(); });
    // Right of the player's avatar and above the button, two rows of five inside the screen.
    room.emojiChoices = MakeGroup(scene, room.emojiButton, "EmojiChoices", {400, 150, 0});
    const std::vector<Sprite>& emoji = content::EmojiPictures();
    for (size_t i = 0; i < emoji.size(); ++i) {
        // Each callback keeps its own copy of the number, which is the picture's index in
        // EmojiPictures; reordering that list changes what a given id shows.
        const int id = static_cast<int>(i);
        Button* b = MakeButton(
            scene, room.emojiChoices, "Emoji" + std::to_string(i),
            {-200.0f + 100.0f * static_cast<float>(i % 5), 100.0f * static_cast<float>(i / 5), 0},
            "", [u, id] { u->EmojiButton(id); });
        SetSize(&b->object(), 90, 90);
        // The picture is a child of the button and 10 units smaller each way, which leaves a rim
        // of 5 around it.
        Image* picture = MakeImage(scene, &b->object(), "Picture", {0, 0, 0});
        picture->sprite = emoji[i];
        SetSize(&picture->object(), 80, 80);
    }
    // The choices start closed; the "Emoji" button reaches them through
    // UIManager::EmojiChoicesButton.
    room.emojiChoices->SetActive(false);
}

}  // namespace fs
