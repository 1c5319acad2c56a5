/*
 * Builds the menus, the table and the managers in one pass and returns the parts that callers
 * need. The order of the steps matters twice over: objects added later under the table are drawn
 * over earlier ones, and later components are wired to objects that earlier steps made. So the
 * UIManager with its table panel comes first, then the piles and seats, then the overlays, and
 * last the CardManager and GameManager, which take the finished seats and table fans.
 */
#include "app/TableScene.h"

#include <array>
#include <functional>
#include <string>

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
#include "screens/TableLayout.h"
#include "screens/TableOverlays.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"
#include "screens/UiPanel.h"
#include "screens/Widgets.h"
#include "seats/AvatarNick.h"
#include "seats/CurvedHand.h"
#include "seats/Player.h"
#include "seats/PlayerController.h"

namespace fs {

namespace {
// The scene object of each seat, indexed by Index(seat); its parts are named after it.
constexpr std::array<const char*, kSeatCount> kSeatNames{"Player", "PlayerRight", "PlayerUp",
                                                         "PlayerLeft"};

// Makes an object that lays out its cards or coins with CurvedHand. The tilt turns the whole fan
// about z, while spacing and rotation go to the component; the scale applies to x and y only.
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

}  // namespace

TableScene TableScene::Build(Scene& scene, AudioOutput* audio) {
    // The local seat's nickname offline is the profile's, read when the seat starts.
    AvatarNick::m_profileNicknameSource = [] { return CloudService::m_nickname; };
    TableScene t;
    SceneObject* managers = scene.CreateObject("Managers");
    t.audioManager =
        managers->AddComponentWith<AudioManager>([&](AudioManager& a) { a.m_output = audio; });
    managers->AddComponentWith<AvatarNick>(content::FillAvatarNick);
    // Created before the UIManager, whose callback needs it as the parent of the table panel.
    SceneObject* table = scene.CreateObject("Table");

    // The table panel takes a reference to this, so it must exist first. The pictures are set
    // here, and each seat's mark image follows in the seat loop.
    auto* hud = managers->AddComponent<TableHud>();
    hud->m_waitingMark = content::WaitingMark();
    hud->m_readyMark = content::ReadyMark();
    hud->m_playingMark = content::PlayingMark();
    // t.uiManager is not assigned until this call returns, so code inside the callback has to use
    // `ui`.
    t.uiManager = managers->AddComponentWith<UIManager>([&](UIManager& ui) {
        BuildMenuScreens(scene, scene.CreateObject("Menus"), ui);
        // Filled by position, so the order must match the fields of TablePictures.
        const TablePictures pictures{content::PotPicture(),  content::CoinIcon(),
                                     content::TurnGlow(),    content::TrickArrow(),
                                     content::WaitingMark(), content::ReadyMark(),
                                     content::PlayingMark(), content::AutoPlayMark()};
        // The online parts are passed as a function because they need `ui` besides what the panel
        // hands over. The function keeps a reference to the component itself, not to a local of
        // this callback.
        ui.panels().Add<TablePanel>(scene, table, ui, *hud, pictures,
                                    [&ui](Scene& s, SceneObject* game, RoomWidgets& room) {
                                        BuildOnlineTable(s, game, room, ui);
                                    });
    });
    // The coin pile lies over the pot, under the cards; its first child is the template.
    SceneObject* coinPile = MakeFan(scene, table, "CoinInTable", layout::kCoinPile);
    Image* coin = PictureBox(scene, coinPile, "Coin", {}, 56, 56, content::CoinIcon());
    // Switches off only the picture and leaves the object active, unlike the card template below,
    // whose whole object is deactivated.
    coin->enabled = false;
    // Available only because the UIManager's callback has already added the TablePanel.
    TablePanel& tablePanel = t.uiManager->Table();
    tablePanel.m_coinInTable = coinPile;

    // The card template stays inactive; each card object is a copy switched on.
    t.cardTemplate = scene.CreateObject("CardTemplate", table);
    t.cardTemplate->localScale = {1, 1, 1};
    t.cardTemplate->AddComponent<Image>()->sprite = CardContent::Back();
    t.cardTemplate->AddComponent<CardDisplay>();
    t.cardTemplate->SetActive(false);
    SceneObject* start = scene.CreateObject("CardStartPosition", table);
    start->localPosition = layout::kCardStart;

    // Kept beyond the loop because the GameManager needs these fans at the end.
    std::array<SceneObject*, kSeatCount> tables{};
    for (Seat seat : kPlayOrder) {
        // Arrays are filled by seat index, not by loop position, so the visiting order does not
        // affect which seat lands where.
        const std::size_t s = Index(seat);
        const layout::SeatLayout& l = layout::SeatAt(seat);
        std::string name = kSeatNames[s];
        // The fans and the emoji bubble are made beside this object under `table`, not inside it,
        // so moving or hiding the root would not carry them along.
        SceneObject* seatRoot = scene.CreateObject(name, table);
        SceneObject* hand = MakeFan(scene, table, name + "Hand", l.hand);
        tables[s] = MakeFan(scene, table, name + "Table", l.table);
        SceneObject* won = MakeFan(scene, table, name + "WonPile", l.wonPile);
        won->AddComponent<PileView>();
        // The status mark stands on the seat's profile, so it shows only at a match.
        Image* ready =
            PictureBox(scene, tablePanel.Profile(seat).group, name + "Ready", layout::kStatusMark,
                       layout::kMarkSide, layout::kMarkSide, content::WaitingMark());
        // The hud and the seat's Player share this one image, so a change made by either shows in
        // the same place.
        hud->m_seats[s].mark = ready;
        // Empty until an emoji is shown.
        Image* emoji = MakeImage(scene, table, name + "Emoji", l.emojiBubble);
        SetSize(&emoji->object(), 90, 90);
        emoji->enabled = false;
        t.seats[s] = seatRoot->AddComponentWith<Player>([&](Player& p) {
            p.m_cardPosition = hand;
            p.m_tablePosition = tables[s];
            // This is the pile of won cards, despite the field's name; the cards in hand lie at
            // m_cardPosition.
            p.m_handPosition = won;
            p.m_readyImage = ready;
            p.m_emojiImage = emoji;
        });
    }
    // The local seat alone gets a PlayerController and a gap between the sets of its hand; the
    // other fans keep CurvedHand's own value.
    Player* local = t.seats[Index(Seat::Local)];
    local->object().AddComponent<PlayerController>();
    local->m_cardPosition->GetComponent<CurvedHand>()->m_setGap = layout::kHandSetGap;

    // What lies over the cards and coins is drawn after them: the trick's arrow, the scoreboard,
    // the exit question, the finish screen and the coin-change notice.
    UIManager& ui = *t.uiManager;
    // The arrow was made with the table panel, before the piles and seats, and would be drawn
    // beneath them if it were not moved to the end. The overlays added next still come after it.
    tablePanel.m_winnedArrowNextPanel->SetParent(table, false);
    tablePanel.m_winnedArrowNextPanel->SetAsLastSibling();
    ui.panels().Add<ScoreboardOverlay>(scene, table, ui);
    ui.panels().Add<ExitQuestionOverlay>(scene, table, ui);
    ui.panels().Add<FinishOverlay>(scene, table, ui, content::CoinIcon());
    // The coin-change notice lies over the menus as well as over the table.
    ui.Notice().Build(scene, ui.MainMenuRoot()->parent());

    // Comes after the seat loop, since it needs the Player pointers. SeatPlayers takes them in the
    // order local, right, top, left, and a swapped pair would still compile.
    t.cardManager = managers->AddComponentWith<CardManager>([&](CardManager& cm) {
        cm.m_cardTemplate = t.cardTemplate;
        cm.m_cardStartPosition = start;
        SeatPlayers(cm, t.seats[Index(Seat::Local)], t.seats[Index(Seat::Right)],
                    t.seats[Index(Seat::Top)], t.seats[Index(Seat::Left)]);
    });
    // Each field must get the fan of its own seat, the one that seat's Player holds as
    // m_tablePosition; "Up" here is Seat::Top.
    t.gameManager = managers->AddComponentWith<GameManager>([&](GameManager& gm) {
        gm.m_playerTable = tables[Index(Seat::Local)];
        gm.m_playerRightTable = tables[Index(Seat::Right)];
        gm.m_playerUpTable = tables[Index(Seat::Top)];
        gm.m_playerLeftTable = tables[Index(Seat::Left)];
    });
    return t;
}

}  // namespace fs
