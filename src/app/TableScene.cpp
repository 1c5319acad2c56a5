#include "app/TableScene.h"

#include <string>

#include "app/Layout.h"
#include "cards/CardContent.h"
#include "cards/CardDisplay.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "screens/AudioManager.h"
#include "screens/UIManager.h"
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

Image* MakeImage(Scene& scene, SceneObject* parent, const std::string& name, Vec3 at) {
    SceneObject* obj = scene.CreateObject(name, parent);
    obj->localPosition = at;
    return obj->AddComponent<Image>();
}
}  // namespace

TableScene TableScene::Build(Scene& scene, AudioOutput* audio) {
    TableScene t;
    SceneObject* managers = scene.CreateObject("Managers");
    t.audioManager = managers->AddComponentWith<AudioManager>(
        [&](AudioManager& a) { a.m_output = audio; });
    SceneObject* table = scene.CreateObject("Table");

    SceneObject* coinPile = MakeFan(scene, table, "CoinInTable", layout::kCoinPile);
    SceneObject* coin = scene.CreateObject("Coin", coinPile);
    coin->AddComponent<Image>()->enabled = false;
    t.uiManager = managers->AddComponentWith<UIManager>(
        [&](UIManager& ui) { ui.m_coinInTable = coinPile; });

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
        Image* ready = MakeImage(scene, table, name + "Ready", l.readyMarker);
        Image* emoji = MakeImage(scene, table, name + "Emoji", l.emojiBubble);
        t.seats[s] = seatRoot->AddComponentWith<Player>([&](Player& p) {
            p.m_cardPosition = hand;
            p.m_tablePosition = tables[s];
            p.m_handPosition = won;
            p.m_readyImage = ready;
            p.m_emojiImage = emoji;
        });
    }
    t.seats[0]->object().AddComponent<PlayerController>();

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
