#include "app/TableScene.h"

#include <functional>
#include <string>

#include "app/Layout.h"
#include "app/MenuScreens.h"
#include "app/RoomScreens.h"
#include "app/Widgets.h"
#include "app/content/AvatarContent.h"
#include "cards/CardContent.h"
#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/PanelAnimation.h"
#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "screens/AudioManager.h"
#include "screens/PileView.h"
#include "screens/ScoreDisplay.h"
#include "screens/UIManager.h"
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
    obj->AddComponentWith<CurvedHand>([&](CurvedHand& c) {
        c.m_position = fan.spacing;
        c.m_rotation = fan.rotation;
    });
    return obj;
}

// The table screen's widgets, wired into the screen controller.
void BuildTableScreen(Scene& scene, SceneObject* root, UIManager& ui) {
    using L = Vec3;
    ui.m_gamePanel = MakeGroup(scene, root, "GamePanel");
    SceneObject* game = ui.m_gamePanel;
    ui.m_coinInTableText = MakeText(scene, game, "CoinInTableText", {0, 200, 0}, "0");

    // Seat profiles: local, top, right, left.
    const L profileAt[4] = {{-420, -330, 0}, {420, 450, 0}, {760, 250, 0}, {-760, -250, 0}};
    const char* names[4] = {"Profile", "ProfileUp", "ProfileRight", "ProfileLeft"};
    SceneObject** groups[4] = {&ui.m_profileGame, &ui.m_profileUpGame, &ui.m_profileRightGame,
                               &ui.m_profileLeftGame};
    Text** nickTexts[4] = {&ui.m_profileNicknameGame, &ui.m_profileUpNicknameGame,
                           &ui.m_profileRightNicknameGame, &ui.m_profileLeftNicknameGame};
    Image** avatars[4] = {&ui.m_profileAvatarGame, &ui.m_profileUpAvatarGame,
                          &ui.m_profileRightAvatarGame, &ui.m_profileLeftAvatarGame};
    for (int i = 0; i < 4; ++i) {
        SceneObject* g = MakeGroup(scene, game, names[i], profileAt[i]);
        g->SetActive(false);
        *groups[i] = g;
        *avatars[i] = MakeImage(scene, g, std::string(names[i]) + "Avatar", {0, 40, 0});
        SetSize(&(*avatars[i])->object(), 100, 100);
        *nickTexts[i] = MakeText(scene, g, std::string(names[i]) + "Nickname", {0, -40, 0});
    }
    ui.m_profileTimerImageGame =
        MakeBox(scene, ui.m_profileGame, "TurnTimer", {0, 40, 0}, 120, 120, {1, 0.85f, 0.2f, 0.8f});
    ui.m_profileTimerImageGame->object().AddComponent<ImageStyle>()->fillMethod =
        FillMethod::Radial;
    ui.m_profileTimerImageGame->fillAmount = 0;

    ui.m_readyGamePanel = MakeGroup(scene, game, "ReadyGamePanel", {0, -190, 0});
    MakeButton(scene, ui.m_readyGamePanel, "ReadyButton", {0, 0, 0}, "Ready",
               [&ui] { ui.ReadyButton(); });
    ui.m_autoSortButton =
        &MakeButton(scene, game, "AutoSortButton", {-700, -470, 0}, "Arrange", [&ui] {
             ui.AutoSortButton();
         })->object();
    ui.m_autoPlayButton = MakeButton(scene, game, "AutoPlayButton", {700, -470, 0}, "Auto play",
                                     [&ui] { ui.AutoPlayButton(); });
    ui.m_autoPlayIcon =
        MakeGroup(scene, &ui.m_autoPlayButton->object(), "AutoPlayIcon", {175, 0, 0});
    ui.m_autoPlayIcon->AddComponent<RectSize>(40, 40);
    ui.m_autoPlayIcon->AddComponent<Image>()->color = {0.2f, 0.85f, 0.3f, 1};
    ui.m_autoPlayIcon->SetActive(false);
    ui.m_playButton =
        MakeButton(scene, game, "PlayButton", {500, -330, 0}, "Play", [&ui] { ui.PlayButton(); });
    ui.m_emojiButtonGame = MakeGroup(scene, game, "EmojiButton", {-560, -470, 0});
    ui.m_emojiButtonGame->SetActive(false);
    BuildOnlineTable(scene, game, ui);
    ui.m_scoreboardButton =
        &MakeButton(scene, game, "ScoreboardButton", {780, 480, 0}, "Scores", [&ui] {
             ui.ScoreboardButton();
         })->object();
    ui.m_exitPanel = MakeGroup(scene, game, "ExitPanel");
    MakeButton(scene, ui.m_exitPanel, "ExitYes", {-120, 0, 0}, "Leave",
               [&ui] { ui.ExitGameButton(); });
    MakeButton(scene, ui.m_exitPanel, "ExitNo", {120, 0, 0}, "Stay",
               [&ui] { ui.m_exitPanel->SetActive(false); });
    MakeButton(scene, game, "ExitButton", {-780, 480, 0}, "Exit",
               [&ui] { ui.m_exitPanel->SetActive(true); });

    ui.m_winnedArrowNextPanel = MakeGroup(scene, game, "WinnedArrow");
    // Points down at the local seat at angle 0; the angle turns it to the winner.
    MakeBox(scene, ui.m_winnedArrowNextPanel, "Shaft", {0, -90, 0}, 24, 180, {1, 0.85f, 0.2f, 1});
    MakeBox(scene, ui.m_winnedArrowNextPanel, "Head", {0, -190, 0}, 70, 40, {1, 0.85f, 0.2f, 1});
    ui.m_winnedArrowNextPanel->SetActive(false);

    // Scoreboard: columns local, right, top, left.
    ui.m_scoreboardPanel = MakeGroup(scene, game, "ScoreboardPanel");
    SetSize(ui.m_scoreboardPanel, 1400, 950);
    ui.m_scoreboardPanel->AddComponent<Image>()->color = {0.05f, 0.1f, 0.2f, 0.95f};
    ui.m_scoreboardPanel->SetActive(false);
    const char* colNames[4] = {"Local", "Right", "Up", "Left"};
    for (int i = 0; i < 4; ++i) {
        SceneObject* col =
            MakeGroup(scene, ui.m_scoreboardPanel, std::string("Scoreboard") + colNames[i],
                      {-450.0f + 300.0f * i, 0, 0});
        auto& c = ui.m_scoreColumns[i];
        c.avatar = MakeImage(scene, col, "Avatar", {0, 350, 0});
        SetSize(&c.avatar->object(), 90, 90);
        c.nickname = MakeText(scene, col, "Nickname", {0, 260, 0});
        c.total = MakeText(scene, col, "Total", {0, -330, 0}, "0");
        c.rows = MakeGroup(scene, col, "Rows", {0, 200, 0});
    }
    ui.m_closeScoreboardButton =
        &MakeButton(scene, ui.m_scoreboardPanel, "CloseScoreboard", {0, -420, 0}, "Close", [&ui] {
             ui.CloseScoreboardButton();
         })->object();
    ui.m_scoreTemplate = MakeGroup(scene, ui.m_scoreboardPanel, "ScoreRow");
    {
        auto* d = ui.m_scoreTemplate->AddComponent<ScoreDisplay>();
        d->m_handText = MakeText(scene, ui.m_scoreTemplate, "Hand", {-60, 0, 0});
        d->m_scoreText = MakeText(scene, ui.m_scoreTemplate, "Score", {60, 0, 0});
        SetFont(d->m_handText, 28, false);
        SetFont(d->m_scoreText, 28, true);
        ui.m_scoreTemplate->SetActive(false);
    }

    // Finish screen.
    ui.m_finishGamePanel = MakeGroup(scene, root, "FinishGamePanel");
    SetSize(ui.m_finishGamePanel, layout::kWidth, layout::kHeight);
    ui.m_finishGamePanel->AddComponent<Image>()->color = {0.04f, 0.18f, 0.3f, 1};
    ui.m_finishGamePanel->AddComponent<PanelAnimation>();
    SetFont(MakeText(scene, ui.m_finishGamePanel, "Title", {0, 450, 0}, "Match over"), 64, true);
    ui.m_finishGamePanel->SetActive(false);
    ui.m_finishPanelFinish = MakeGroup(scene, ui.m_finishGamePanel, "Ranking");
    for (int i = 0; i < 4; ++i) {
        SceneObject* place =
            MakeGroup(scene, ui.m_finishPanelFinish, "Place" + std::to_string(i + 1),
                      {0, 250.0f - 130.0f * i, 0});
        ui.m_finishAvatars[i] = MakeImage(scene, place, "Avatar", {-150, 0, 0});
        SetSize(&ui.m_finishAvatars[i]->object(), 100, 100);
        SetFont(MakeText(scene, place, "Place", {-300, 0, 0}, std::to_string(i + 1) + "."), 48,
                true);
        ui.m_finishNicknames[i] = MakeText(scene, place, "Nickname", {60, 0, 0});
    }
    ui.m_winCoinTextFinish = MakeText(scene, ui.m_finishPanelFinish, "WinCoin", {0, -300, 0});
    SetFont(ui.m_winCoinTextFinish, 56, true);
    MakeButton(scene, ui.m_finishPanelFinish, "HomeButton", {-250, -420, 0}, "Home",
               [&ui] { ui.HomeButton(); });
    MakeButton(scene, ui.m_finishPanelFinish, "ShareButton", {0, -420, 0}, "Share",
               [&ui] { ui.ShareScreenButton(); });
    MakeButton(scene, ui.m_finishPanelFinish, "DoubleRewardButton", {250, -420, 0}, "Watch: +3000",
               [&ui] { ui.DoubleRewardButton(); });
    ui.m_sharePanelFinish = MakeGroup(scene, ui.m_finishGamePanel, "ShareView");
    ui.m_sharePanelFinish->SetActive(false);
    ui.m_shareSummaryFinish = MakeText(scene, ui.m_sharePanelFinish, "ShareSummary", {0, 80, 0});
    SetSize(&ui.m_shareSummaryFinish->object(), 1200, 600);
    SetFont(ui.m_shareSummaryFinish, 48, true);
    ui.m_shareTextFinish = MakeText(scene, ui.m_sharePanelFinish, "ShareText", {0, -380, 0},
                                    "I just finished a match of foursets! Play with me: ");

    // The coin-change notice, over everything.
    ui.m_notificationPanel = MakeGroup(scene, root, "NotificationPanel", {0, 380, 0});
    ui.m_notificationPanel->SetActive(false);
    ui.m_coinTextNotification = MakeText(scene, ui.m_notificationPanel, "CoinText", {});
}
}  // namespace

TableScene TableScene::Build(Scene& scene, AudioOutput* audio) {
    TableScene t;
    SceneObject* managers = scene.CreateObject("Managers");
    t.audioManager =
        managers->AddComponentWith<AudioManager>([&](AudioManager& a) { a.m_output = audio; });
    managers->AddComponentWith<AvatarNick>(content::FillAvatarNick);
    SceneObject* table = scene.CreateObject("Table");

    SceneObject* coinPile = MakeFan(scene, table, "CoinInTable", layout::kCoinPile);
    Image* coin = MakeBox(scene, coinPile, "Coin", {}, 56, 56, {1, 0.8f, 0.15f, 1});
    coin->enabled = false;
    t.uiManager = managers->AddComponentWith<UIManager>([&](UIManager& ui) {
        ui.m_coinInTable = coinPile;
        BuildMenuScreens(scene, scene.CreateObject("Menus"), ui);
        BuildTableScreen(scene, table, ui);
    });

    // The card template stays inactive; each card object is a copy switched on.
    t.cardTemplate = scene.CreateObject("CardTemplate", table);
    t.cardTemplate->localScale = {1, 1, 1};
    t.cardTemplate->AddComponent<Image>()->sprite = CardContent::Back();
    t.cardTemplate->AddComponent<CardDisplay>();
    t.cardTemplate->SetActive(false);
    SceneObject* start = scene.CreateObject("CardStartPosition", table);
    start->localPosition = layout::kCardStart;

    std::array<SceneObject*, 4> tables{};
    for (int s = 0; s < 4; ++s) {
        const layout::SeatLayout& l = layout::Seat(s);
        std::string name = kSeatNames[s];
        SceneObject* seatRoot = scene.CreateObject(name, table);
        SceneObject* hand = MakeFan(scene, table, name + "Hand", l.hand);
        tables[s] = MakeFan(scene, table, name + "Table", l.table);
        SceneObject* won = MakeFan(scene, table, name + "WonPile", l.wonPile);
        won->AddComponent<PileView>();
        Image* ready =
            MakeBox(scene, table, name + "Ready", l.readyMarker, 36, 36, {0.6f, 0.6f, 0.6f, 1});
        Image* emoji = MakeImage(scene, table, name + "Emoji", l.emojiBubble);
        SetSize(&emoji->object(), 90, 90);
        t.seats[s] = seatRoot->AddComponentWith<Player>([&](Player& p) {
            p.m_cardPosition = hand;
            p.m_tablePosition = tables[s];
            p.m_handPosition = won;
            p.m_readyImage = ready;
            p.m_emojiImage = emoji;
        });
    }
    t.seats[0]->object().AddComponent<PlayerController>();

    // What lies over the cards is drawn after them: the scoreboard, the exit question, the
    // finish screen and the coin-change notice.
    UIManager& ui = *t.uiManager;
    for (SceneObject* over :
         {ui.m_scoreboardPanel, ui.m_exitPanel, ui.m_finishGamePanel, ui.m_notificationPanel}) {
        over->SetParent(table, false);
        over->SetAsLastSibling();
    }

    t.cardManager = managers->AddComponentWith<CardManager>([&](CardManager& cm) {
        cm.m_cardTemplate = t.cardTemplate;
        cm.m_cardStartPosition = start;
        cm.m_player = t.seats[0];
        cm.m_playerRight = t.seats[1];
        cm.m_playerUp = t.seats[2];
        cm.m_playerLeft = t.seats[3];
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
