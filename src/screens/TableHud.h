#pragma once

#include <array>

#include "platform/engine/Component.h"
#include "platform/engine/Picture.h"
#include "rules/Seat.h"

namespace fs {

class Image;
class Player;
class SceneObject;
class Text;

// What the table tells the player beside the cards, worked out from the seats every frame:
// each seat's status mark (arranging, ready, to play) and the glow on the seat whose turn it
// is, each seat's points of the hand so far, the glow on the play button while it waits for
// the player, and under each set of the local hand the name of its kind, following the drag.
class TableHud : public Behaviour {
  public:
    // Per seat, indexed by Index(seat).
    struct SeatView {
        Image* mark = nullptr;   // the seat's ready marker, given the status pictures
        Image* glow = nullptr;   // behind the avatar while the seat must play
        Text* points = nullptr;  // the hand's points so far
    };
    std::array<SeatView, kSeatCount> m_seats{};
    // The pictures of the marks: arranging, ready, to play.
    Sprite m_waitingMark, m_readyMark, m_playingMark;
    // Under the local hand, one per set (the fourth is the set of four).
    std::array<Text*, 4> m_setLabels{};
    float m_setLabelY = 0;  // world height of the labels
    Image* m_playGlow = nullptr;

    // The seat that must play now, or nullptr between turns.
    static Player* SeatToPlay();

  protected:
    void Update(float deltaTime) override;

  private:
    void UpdateSetLabels();
    float m_clock = 0;
};

}  // namespace fs
