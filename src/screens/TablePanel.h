#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "platform/engine/Picture.h"
#include "rules/Seat.h"
#include "screens/UiPanel.h"

namespace fs {

class Button;
class Image;
class SceneObject;
class TableHud;
class Text;

// The pictures the table is drawn with.
struct TablePictures {
    Sprite pot;
    Sprite coin;
    Sprite turnGlow;
    Sprite trickArrow;
    Sprite waitingMark;
    Sprite readyMark;
    Sprite playingMark;
    Sprite autoPlayMark;
};

// The room's widgets on the table, shown online only; built with the table by whoever lays out
// the rooms, and empty (all nullptr) when nobody did.
struct RoomWidgets {
    Text* roomName = nullptr;             // the room's shown name, top left
    SceneObject* waiting = nullptr;       // "Waiting for players..."
    Text* notice = nullptr;               // "Reconnecting…" and failed deal checks
    SceneObject* fillBots = nullptr;      // the custom-room host's fill-with-bots button
    SceneObject* emojiButton = nullptr;   // shown online with the ready panel
    SceneObject* emojiChoices = nullptr;  // the emoji button's choices
};

// The table: the seats' profiles, the stake, the player's buttons, the trick's arrow and the
// coin pile. Escape asks whether to leave; a click beside the emoji choices closes them. The
// room's own widgets (`m_room`) are built by `buildRoomWidgets` inside the table's root, in their
// place between the emoji button's group (made here) and the scoreboard button.
class TablePanel : public UiPanel {
  public:
    using RoomWidgetsBuilder = std::function<void(Scene&, SceneObject* game, RoomWidgets& room)>;

    TablePanel(UIManager& manager, TableHud& hud, TablePictures pictures,
               RoomWidgetsBuilder buildRoomWidgets)
        : UiPanel(manager),
          m_hud(hud),
          m_pictures(std::move(pictures)),
          m_buildRoomWidgets(std::move(buildRoomWidgets)) {}
    std::string Name() const override { return "GamePanel"; }
    void Back() override;
    bool Click(SceneObject* target) override;
    SceneObject* Build(Scene& scene, SceneObject* root) override;

    SceneObject* m_readyGamePanel = nullptr;
    SceneObject* m_autoSortButton = nullptr;
    SceneObject* m_hintButton = nullptr;  // shown with the automatic arrangement's button
    SceneObject* m_scoreboardButton = nullptr;
    Button* m_playButton = nullptr;
    Button* m_autoPlayButton = nullptr;
    SceneObject* m_autoPlayIcon = nullptr;
    SceneObject* m_winnedArrowNextPanel = nullptr;
    Text* m_trickText = nullptr;  // who took the trick and with what, while the arrow shows
    // A seat's profile on the table: the group shown while the seat has a name, its name and
    // its picture.
    struct SeatProfile {
        SceneObject* group = nullptr;
        Text* nickname = nullptr;
        Image* avatar = nullptr;
    };
    std::array<SeatProfile, kSeatCount> m_profiles{};  // indexed by Index(seat)
    SeatProfile& Profile(Seat seat) { return m_profiles[Index(seat)]; }
    const SeatProfile& Profile(Seat seat) const { return m_profiles[Index(seat)]; }
    Image* m_profileTimerImageGame = nullptr;
    Text* m_coinInTableText = nullptr;
    // The coin pile over the pot, under the cards (its first child is the coin template); set by
    // whoever lays out the cards, since it lies among them.
    SceneObject* m_coinInTable = nullptr;
    RoomWidgets m_room;

  private:
    void BuildLegend(Scene& scene, SceneObject* parent) const;

    TableHud& m_hud;
    TablePictures m_pictures;
    RoomWidgetsBuilder m_buildRoomWidgets;
};

}  // namespace fs
