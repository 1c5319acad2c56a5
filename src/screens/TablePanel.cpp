/*
 * Builds the table's standing widgets at the places given by the layout constants and connects
 * them to the code that drives them. Clicks go to the UIManager, while the turn glows, points,
 * play glow and set labels are handed to the TableHud as pointers. Several parts start hidden and
 * wait for other code to show them. The online widgets come from a callback that runs in the
 * middle of Build, once the emoji button's group exists. Siblings are made from back to front, so
 * the order of the calls in Build matters.
 */
#include "screens/TablePanel.h"

#include <array>
#include <functional>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "screens/TableHud.h"
#include "screens/TableLayout.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {

// The size is set after MakeButton, so the side buttons share one size whatever their labels are.
Button* SideButton(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, std::function<void()> onClick) {
    Button* b = MakeButton(scene, parent, name, at, label, std::move(onClick));
    SetSize(&b->object(), layout::kSideButtonWidth, layout::kSideButtonHeight);
    return b;
}

// Keeps a decorative picture from being picked as the target of a click, so it cannot block a
// button that it overlaps.
void NoClicks(Image* img) {
    img->object().AddComponent<ImageStyle>()->raycastTarget = false;
}

// The scene object of a seat's profile; its parts are named after it.
std::string ProfileObjectName(Seat seat) {
    // The order must follow Index(seat): local, right, top, left.
    constexpr std::array<const char*, kSeatCount> kNames{"Profile", "ProfileRight", "ProfileUp",
                                                         "ProfileLeft"};
    return kNames[Index(seat)];
}

}  // namespace

// Escape asks the same question as the Exit button and does not leave the match directly.
void TablePanel::Back() {
    ui.ExitQuestion();
}

// The legend of the seats' status marks, along the top of the table.
void TablePanel::BuildLegend(Scene& scene, SceneObject* parent) const {
    SceneObject* legend = MakeGroup(scene, parent, "StatusLegend", layout::kLegend);
    // The entries refer to the sprites in m_pictures without copying them, which is fine for an
    // array that lives only during this call.
    const struct {
        const Sprite& mark;
        Color colour;
        const char* label;
    } entries[] = {{m_pictures.waitingMark, {0.75f, 0.78f, 0.8f, 1}, "Arranging"},
                   {m_pictures.readyMark, {0.3f, 0.9f, 0.4f, 1}, "Ready"},
                   {m_pictures.playingMark, {1, 0.82f, 0.2f, 1}, "To play"},
                   {m_pictures.autoPlayMark, {0.55f, 0.8f, 1, 1}, "Auto"}};
    // x is the left edge of an entry. The mark spans x to x + 28 and the text x + 32 to x + 132,
    // so a step of 140 leaves 8 units before the next mark. The second entry's mark therefore
    // spans 140 to 168.
    float x = 0;
    for (const auto& e : entries) {
        Image* mark = PictureBox(scene, legend, std::string("Legend") + e.label, {x + 14, 0, 0}, 28,
                                 28, e.mark);
        mark->color = e.colour;
        Text* t = BoxedText(scene, legend, std::string("Legend") + e.label + "Text",
                            {x + 32 + 50, 0, 0}, 100, 30, 20, false, e.label);
        t->object().GetComponent<TextStyle>()->align = TextAlign::Left;
        x += 140;
    }
}

// Returns true only when this click closed the choices. A null target, meaning a click on no
// object, closes them too, while the emoji button and everything under it are left alone. Without
// room widgets there are no choices and the result is false.
bool TablePanel::Click(SceneObject* target) {
    SceneObject* choices = m_room.emojiChoices;
    if (!choices || !choices->activeSelf())
        return false;
    SceneObject* button = m_room.emojiButton;
    if (target && button && (target == button || target->IsChildOf(button)))
        return false;
    choices->SetActive(false);
    return true;
}

SceneObject* TablePanel::Build(Scene& scene, SceneObject* root) {
    UIManager& ui = this->ui;
    TableHud& hud = m_hud;
    ui.m_gamePanel = MakeGroup(scene, root, Name());
    SceneObject* game = ui.m_gamePanel;

    // The stake, over the pot the coins fly into.
    Image* pot = PictureBox(scene, game, "Pot", layout::kPot, 240, 120, m_pictures.pot);
    NoClicks(pot);
    SceneObject* stake = MakeGroup(scene, game, "Stake", layout::kStake);
    PictureBox(scene, stake, "StakeCoin", {-70, 0, 0}, 44, 44, m_pictures.coin);
    m_coinInTableText =
        BoxedText(scene, stake, "CoinInTableText", {40, 0, 0}, 160, 50, 40, true, "0");
    m_coinInTableText->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    m_trickText = BoxedText(scene, game, "TrickText", layout::kTrickText, 540, 40, 30, true);
    m_trickText->color = {1, 0.9f, 0.5f, 1};
    m_trickText->object().SetActive(false);

    for (Seat seat : kPlayOrder) {
        const std::size_t i = Index(seat);
        const std::string name = ProfileObjectName(seat);
        SeatProfile& profile = Profile(seat);
        SceneObject* g = MakeGroup(scene, game, name, layout::SeatAt(seat).profile);
        // Hidden until the seat has a name; everything made under the group below shows and hides
        // with it.
        g->SetActive(false);
        profile.group = g;
        Image* glow =
            PictureBox(scene, g, name + "TurnGlow", layout::kAvatar, 150, 150, m_pictures.turnGlow);
        glow->color = {1, 0.82f, 0.2f, 0.9f};
        // Only the image is switched off, not its object, so the hud can light it through the
        // Image pointer alone.
        glow->enabled = false;
        NoClicks(glow);
        hud.m_seats[i].glow = glow;
        // Only the local seat has a timer. Its box is 116 wide and lies behind the 96-wide avatar
        // made after it, so a rim of 10 units shows on each side.
        if (seat == Seat::Local) {
            m_profileTimerImageGame =
                MakeBox(scene, g, "TurnTimer", layout::kAvatar, 116, 116, {1, 0.85f, 0.2f, 0.8f});
            m_profileTimerImageGame->object().AddComponent<ImageStyle>()->fillMethod =
                FillMethod::Radial;
            // Starts empty, so no rim shows until a timer fills it.
            m_profileTimerImageGame->fillAmount = 0;
        }
        profile.avatar = MakeImage(scene, g, name + "Avatar", layout::kAvatar);
        SetSize(&profile.avatar->object(), layout::kAvatarSide, layout::kAvatarSide);
        profile.nickname = BoxedText(scene, g, name + "Nickname", layout::kNickname,
                                     layout::kProfileTextWidth, 34, 28, true);
        hud.m_seats[i].points = BoxedText(scene, g, name + "Points", layout::kHandPoints,
                                          layout::kProfileTextWidth, 28, 22, false);
        hud.m_seats[i].points->color = {0.85f, 0.92f, 0.85f, 1};
    }
    // The automatic play marker sits on the local profile, so it shows all hand long.
    m_autoPlayIcon =
        &PictureBox(scene, Profile(Seat::Local).group, "AutoPlayIcon", layout::kAutoPlayMark,
                    layout::kMarkSide, layout::kMarkSide, m_pictures.autoPlayMark)
             ->object();
    m_autoPlayIcon->GetComponent<Image>()->color = {0.55f, 0.8f, 1, 1};
    m_autoPlayIcon->SetActive(false);
    BuildLegend(scene, game);

    m_readyGamePanel = MakeGroup(scene, game, "ReadyGamePanel", layout::kReadyButton);
    MakeButton(scene, m_readyGamePanel, "ReadyButton", {0, 0, 0}, "Ready",
               [&ui] { ui.ReadyButton(); });
    m_autoSortButton =
        &SideButton(scene, game, "AutoSortButton", layout::kAutoSortButton, "Arrange", [&ui] {
             ui.AutoSortButton();
         })->object();
    // Hint and Play have the same position, so showing both at once would stack one on the other.
    m_hintButton = &SideButton(scene, game, "HintButton", layout::kHintButton, "Hint", [&ui] {
                        ui.HintButton();
                    })->object();
    m_autoPlayButton = SideButton(scene, game, "AutoPlayButton", layout::kAutoPlayButton,
                                  "Auto play", [&ui] { ui.AutoPlayButton(); });
    // The box is 24 units larger than the button each way, which leaves a border of 12 on every
    // side. It is made before the button so that it lies behind it.
    Image* playGlow =
        MakeBox(scene, game, "PlayGlow", layout::kPlayButton, layout::kSideButtonWidth + 24,
                layout::kSideButtonHeight + 24, {1, 0.95f, 0.6f, 1});
    playGlow->enabled = false;
    NoClicks(playGlow);
    hud.m_playGlow = playGlow;
    m_playButton = SideButton(scene, game, "PlayButton", layout::kPlayButton, "Play",
                              [&ui] { ui.PlayButton(); });
    // This group has to exist before the callback runs, because the callback receives m_room and
    // may build inside it.
    m_room.emojiButton = MakeGroup(scene, game, "EmojiButton", layout::kEmojiButton);
    m_room.emojiButton->SetActive(false);
    // Calling an empty std::function would throw. Without a builder the other room pointers stay
    // null, which Click allows for.
    if (m_buildRoomWidgets)
        m_buildRoomWidgets(scene, game, m_room);
    m_scoreboardButton =
        &SideButton(scene, game, "ScoreboardButton", layout::kScoreboardButton, "Scores", [&ui] {
             ui.ScoreboardButton();
         })->object();
    SideButton(scene, game, "ExitButton", layout::kExitButton, "Exit",
               [&ui] { ui.ExitQuestion(); });
    // Object names count from 1 but the hud's array from 0, so SetKind1 is entry 0. The x of 0 is
    // only a starting value: the hud follows the sets and takes the height from m_setLabelY, set
    // after the loop.
    for (int set = 0; set < 4; ++set) {
        Text* label = BoxedText(scene, game, "SetKind" + std::to_string(set + 1),
                                {0, layout::kSetLabelY, 0}, 240, 34, 24, true);
        label->color = {1, 0.92f, 0.6f, 1};
        label->object().SetActive(false);
        hud.m_setLabels[static_cast<size_t>(set)] = label;
    }
    hud.m_setLabelY = layout::kSetLabelY;

    // Lies on the pot between the stake and the trick's text; points down at the local seat at
    // angle 0, and the angle turns it to the winner.
    m_winnedArrowNextPanel = MakeGroup(scene, game, "WinnedArrow", layout::kPot);
    // The fixed quarter turn is on the child, so the outer group's angle can be set outright
    // without adding this offset each time.
    Image* arrow = PictureBox(scene, m_winnedArrowNextPanel, "WinnedArrowHead", {},
                              layout::kArrowSide, layout::kArrowSide, m_pictures.trickArrow);
    arrow->object().SetLocalEulerAngles({0, 0, -90});
    NoClicks(arrow);
    m_winnedArrowNextPanel->SetActive(false);

    return game;
}

}  // namespace fs
