#include "app/TableScene.h"

#include <functional>
#include <string>

#include "app/Layout.h"
#include "app/MenuScreens.h"
#include "app/RoomScreens.h"
#include "app/content/AvatarContent.h"
#include "app/content/TableContent.h"
#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "rules/CardContent.h"
#include "screens/AudioManager.h"
#include "screens/PanelStack.h"
#include "screens/PileView.h"
#include "screens/TableHud.h"
#include "screens/TableOverlays.h"
#include "screens/UIManager.h"
#include "screens/UiPanel.h"
#include "screens/Widgets.h"
#include "seats/AvatarNick.h"
#include "seats/CurvedHand.h"
#include "seats/Player.h"
#include "seats/PlayerController.h"

namespace fs {

namespace {
constexpr const char* kSeatNames[4] = {"Player", "PlayerRight", "PlayerUp", "PlayerLeft"};

SceneObject* MakeFan(Scene& scene, SceneObject* parent, const std::string& name,
                     const layout::Fan& fan) {
    SceneObject* obj = scene.CreateObject(name, parent);
    obj->localPosition = fan.position;
    obj->SetLocalEulerAngles({0, 0, fan.tilt});
    obj->localScale = {fan.scale, fan.scale, 1};
    obj->AddComponentWith<CurvedHand>([&](CurvedHand& c) {
        c.m_position = fan.spacing;
        c.m_rotation = fan.rotation;
    });
    return obj;
}

Button* SideButton(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at,
                   const std::string& label, std::function<void()> onClick) {
    Button* b = MakeButton(scene, parent, name, at, label, std::move(onClick));
    SetSize(&b->object(), layout::kSideButtonWidth, layout::kSideButtonHeight);
    return b;
}

void NoClicks(Image* img) {
    img->object().AddComponent<ImageStyle>()->raycastTarget = false;
}

// The table: the seats, the hands, the piles and the player's buttons. Escape asks whether to
// leave; a click beside the emoji choices closes them.
class TableScreen : public UiPanel {
  public:
    TableScreen(UIManager& manager, TableHud& hud) : UiPanel(manager), m_hud(hud) {}
    std::string Name() const override { return "GamePanel"; }
    void Back() override { ui.ExitQuestion(); }
    bool Click(SceneObject* target) override;
    SceneObject* Build(Scene& scene, SceneObject* root) override;

  private:
    TableHud& m_hud;
};

// The legend of the seats' status marks, along the top of the table.
void BuildLegend(Scene& scene, SceneObject* parent) {
    SceneObject* legend = MakeGroup(scene, parent, "StatusLegend", layout::kLegend);
    const struct {
        const Sprite& mark;
        Color colour;
        const char* label;
    } entries[] = {{content::WaitingMark(), {0.75f, 0.78f, 0.8f, 1}, "Arranging"},
                   {content::ReadyMark(), {0.3f, 0.9f, 0.4f, 1}, "Ready"},
                   {content::PlayingMark(), {1, 0.82f, 0.2f, 1}, "To play"},
                   {content::AutoPlayMark(), {0.55f, 0.8f, 1, 1}, "Auto"}};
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

bool TableScreen::Click(SceneObject* target) {
    SceneObject* choices = ui.m_emojiChoices;
    if (!choices || !choices->activeSelf())
        return false;
    SceneObject* button = ui.m_emojiButtonGame;
    if (target && button && (target == button || target->IsChildOf(button)))
        return false;
    choices->SetActive(false);
    return true;
}

SceneObject* TableScreen::Build(Scene& scene, SceneObject* root) {
    UIManager& ui = this->ui;
    TableHud& hud = m_hud;
    ui.m_gamePanel = MakeGroup(scene, root, Name());
    SceneObject* game = ui.m_gamePanel;

    // The stake, over the pot the coins fly into.
    Image* pot = PictureBox(scene, game, "Pot", layout::kPot, 240, 120, content::PotPicture());
    NoClicks(pot);
    SceneObject* stake = MakeGroup(scene, game, "Stake", layout::kStake);
    PictureBox(scene, stake, "StakeCoin", {-70, 0, 0}, 44, 44, content::CoinIcon());
    ui.m_coinInTableText =
        BoxedText(scene, stake, "CoinInTableText", {40, 0, 0}, 160, 50, 40, true, "0");
    ui.m_coinInTableText->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    ui.m_trickText = BoxedText(scene, game, "TrickText", layout::kTrickText, 540, 40, 30, true);
    ui.m_trickText->color = {1, 0.9f, 0.5f, 1};
    ui.m_trickText->object().SetActive(false);

    // Seat profiles: local, right, top, left; fields of the controller in its own order.
    const char* names[4] = {"Profile", "ProfileRight", "ProfileUp", "ProfileLeft"};
    SceneObject** groups[4] = {&ui.m_profileGame, &ui.m_profileRightGame, &ui.m_profileUpGame,
                               &ui.m_profileLeftGame};
    Text** nickTexts[4] = {&ui.m_profileNicknameGame, &ui.m_profileRightNicknameGame,
                           &ui.m_profileUpNicknameGame, &ui.m_profileLeftNicknameGame};
    Image** avatars[4] = {&ui.m_profileAvatarGame, &ui.m_profileRightAvatarGame,
                          &ui.m_profileUpAvatarGame, &ui.m_profileLeftAvatarGame};
    for (int i = 0; i < 4; ++i) {
        const std::string name = names[i];
        SceneObject* g = MakeGroup(scene, game, name, layout::Seat(i).profile);
        g->SetActive(false);
        *groups[i] = g;
        Image* glow =
            PictureBox(scene, g, name + "TurnGlow", layout::kAvatar, 150, 150, content::TurnGlow());
        glow->color = {1, 0.82f, 0.2f, 0.9f};
        glow->enabled = false;
        NoClicks(glow);
        hud.m_seats[i].glow = glow;
        if (i == 0) {
            ui.m_profileTimerImageGame =
                MakeBox(scene, g, "TurnTimer", layout::kAvatar, 116, 116, {1, 0.85f, 0.2f, 0.8f});
            ui.m_profileTimerImageGame->object().AddComponent<ImageStyle>()->fillMethod =
                FillMethod::Radial;
            ui.m_profileTimerImageGame->fillAmount = 0;
        }
        *avatars[i] = MakeImage(scene, g, name + "Avatar", layout::kAvatar);
        SetSize(&(*avatars[i])->object(), layout::kAvatarSide, layout::kAvatarSide);
        *nickTexts[i] = BoxedText(scene, g, name + "Nickname", layout::kNickname,
                                  layout::kProfileTextWidth, 34, 28, true);
        hud.m_seats[i].points = BoxedText(scene, g, name + "Points", layout::kHandPoints,
                                          layout::kProfileTextWidth, 28, 22, false);
        hud.m_seats[i].points->color = {0.85f, 0.92f, 0.85f, 1};
    }
    // The automatic play marker sits on the local profile, so it shows all hand long.
    ui.m_autoPlayIcon = &PictureBox(scene, ui.m_profileGame, "AutoPlayIcon", layout::kAutoPlayMark,
                                    layout::kMarkSide, layout::kMarkSide, content::AutoPlayMark())
                             ->object();
    ui.m_autoPlayIcon->GetComponent<Image>()->color = {0.55f, 0.8f, 1, 1};
    ui.m_autoPlayIcon->SetActive(false);
    BuildLegend(scene, game);

    ui.m_readyGamePanel = MakeGroup(scene, game, "ReadyGamePanel", layout::kReadyButton);
    MakeButton(scene, ui.m_readyGamePanel, "ReadyButton", {0, 0, 0}, "Ready",
               [&ui] { ui.ReadyButton(); });
    ui.m_autoSortButton =
        &SideButton(scene, game, "AutoSortButton", layout::kAutoSortButton, "Arrange", [&ui] {
             ui.AutoSortButton();
         })->object();
    ui.m_hintButton = &SideButton(scene, game, "HintButton", layout::kHintButton, "Hint", [&ui] {
                           ui.HintButton();
                       })->object();
    ui.m_autoPlayButton = SideButton(scene, game, "AutoPlayButton", layout::kAutoPlayButton,
                                     "Auto play", [&ui] { ui.AutoPlayButton(); });
    Image* playGlow =
        MakeBox(scene, game, "PlayGlow", layout::kPlayButton, layout::kSideButtonWidth + 24,
                layout::kSideButtonHeight + 24, {1, 0.95f, 0.6f, 1});
    playGlow->enabled = false;
    NoClicks(playGlow);
    hud.m_playGlow = playGlow;
    ui.m_playButton = SideButton(scene, game, "PlayButton", layout::kPlayButton, "Play",
                                 [&ui] { ui.PlayButton(); });
    ui.m_emojiButtonGame = MakeGroup(scene, game, "EmojiButton", layout::kEmojiButton);
    ui.m_emojiButtonGame->SetActive(false);
    BuildOnlineTable(scene, game, ui);
    ui.m_scoreboardButton =
        &SideButton(scene, game, "ScoreboardButton", layout::kScoreboardButton, "Scores", [&ui] {
             ui.ScoreboardButton();
         })->object();
    SideButton(scene, game, "ExitButton", layout::kExitButton, "Exit",
               [&ui] { ui.ExitQuestion(); });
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
    ui.m_winnedArrowNextPanel = MakeGroup(scene, game, "WinnedArrow", layout::kPot);
    Image* arrow = PictureBox(scene, ui.m_winnedArrowNextPanel, "WinnedArrowHead", {},
                              layout::kArrowSide, layout::kArrowSide, content::TrickArrow());
    arrow->object().SetLocalEulerAngles({0, 0, -90});
    NoClicks(arrow);
    ui.m_winnedArrowNextPanel->SetActive(false);

    // The coin-change notice, over everything.
    ui.m_notificationPanel = MakeGroup(scene, root, "NotificationPanel", {0, 380, 0});
    ui.m_notificationPanel->SetActive(false);
    ui.m_coinTextNotification = MakeText(scene, ui.m_notificationPanel, "CoinText", {});
    return game;
}
}  // namespace

TableScene TableScene::Build(Scene& scene, AudioOutput* audio) {
    // The local seat's nickname offline is the profile's, read when the seat starts.
    AvatarNick::m_profileNicknameSource = [] { return CloudService::m_nickname; };
    TableScene t;
    SceneObject* managers = scene.CreateObject("Managers");
    t.audioManager =
        managers->AddComponentWith<AudioManager>([&](AudioManager& a) { a.m_output = audio; });
    managers->AddComponentWith<AvatarNick>(content::FillAvatarNick);
    SceneObject* table = scene.CreateObject("Table");

    auto* hud = managers->AddComponent<TableHud>();
    hud->m_waitingMark = content::WaitingMark();
    hud->m_readyMark = content::ReadyMark();
    hud->m_playingMark = content::PlayingMark();
    t.uiManager = managers->AddComponentWith<UIManager>([&](UIManager& ui) {
        BuildMenuScreens(scene, scene.CreateObject("Menus"), ui);
        ui.panels().Add<TableScreen>(scene, table, ui, *hud);
    });
    // The coin pile lies over the pot, under the cards; its first child is the template.
    SceneObject* coinPile = MakeFan(scene, table, "CoinInTable", layout::kCoinPile);
    Image* coin = PictureBox(scene, coinPile, "Coin", {}, 56, 56, content::CoinIcon());
    coin->enabled = false;
    t.uiManager->m_coinInTable = coinPile;

    // The card template stays inactive; each card object is a copy switched on.
    t.cardTemplate = scene.CreateObject("CardTemplate", table);
    t.cardTemplate->localScale = {1, 1, 1};
    t.cardTemplate->AddComponent<Image>()->sprite = CardContent::Back();
    t.cardTemplate->AddComponent<CardDisplay>();
    t.cardTemplate->SetActive(false);
    SceneObject* start = scene.CreateObject("CardStartPosition", table);
    start->localPosition = layout::kCardStart;

    std::array<SceneObject*, 4> tables{};
    const std::array<SceneObject*, 4> profiles{
        t.uiManager->m_profileGame, t.uiManager->m_profileRightGame, t.uiManager->m_profileUpGame,
        t.uiManager->m_profileLeftGame};
    for (int s = 0; s < 4; ++s) {
        const layout::SeatLayout& l = layout::Seat(s);
        std::string name = kSeatNames[s];
        SceneObject* seatRoot = scene.CreateObject(name, table);
        SceneObject* hand = MakeFan(scene, table, name + "Hand", l.hand);
        tables[s] = MakeFan(scene, table, name + "Table", l.table);
        SceneObject* won = MakeFan(scene, table, name + "WonPile", l.wonPile);
        won->AddComponent<PileView>();
        // The status mark stands on the seat's profile, so it shows only at a match.
        Image* ready = PictureBox(scene, profiles[s], name + "Ready", layout::kStatusMark,
                                  layout::kMarkSide, layout::kMarkSide, content::WaitingMark());
        hud->m_seats[static_cast<size_t>(s)].mark = ready;
        // Empty until an emoji is shown.
        Image* emoji = MakeImage(scene, table, name + "Emoji", l.emojiBubble);
        SetSize(&emoji->object(), 90, 90);
        emoji->enabled = false;
        t.seats[s] = seatRoot->AddComponentWith<Player>([&](Player& p) {
            p.m_cardPosition = hand;
            p.m_tablePosition = tables[s];
            p.m_handPosition = won;
            p.m_readyImage = ready;
            p.m_emojiImage = emoji;
        });
    }
    t.seats[0]->object().AddComponent<PlayerController>();
    t.seats[0]->m_cardPosition->GetComponent<CurvedHand>()->m_setGap = layout::kHandSetGap;

    // What lies over the cards and coins is drawn after them: the trick's arrow, the scoreboard,
    // the exit question, the finish screen and the coin-change notice.
    UIManager& ui = *t.uiManager;
    ui.m_winnedArrowNextPanel->SetParent(table, false);
    ui.m_winnedArrowNextPanel->SetAsLastSibling();
    ui.panels().Add<ScoreboardOverlay>(scene, table, ui);
    ui.panels().Add<ExitQuestionOverlay>(scene, table, ui);
    ui.panels().Add<FinishOverlay>(scene, table, ui, content::CoinIcon());
    // The coin-change notice lies over the menus as well as over the table.
    ui.m_notificationPanel->SetParent(ui.MainMenuRoot()->parent(), false);
    ui.m_notificationPanel->SetAsLastSibling();

    t.cardManager = managers->AddComponentWith<CardManager>([&](CardManager& cm) {
        cm.m_cardTemplate = t.cardTemplate;
        cm.m_cardStartPosition = start;
        SeatPlayers(cm, t.seats[0], t.seats[1], t.seats[2], t.seats[3]);
    });
    t.gameManager = managers->AddComponentWith<GameManager>([&](GameManager& gm) {
        gm.m_playerTable = tables[0];
        gm.m_playerRightTable = tables[1];
        gm.m_playerUpTable = tables[2];
        gm.m_playerLeftTable = tables[3];
    });
    return t;
}

}  // namespace fs
