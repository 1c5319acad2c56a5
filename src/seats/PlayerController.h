#pragma once

#include "platform/engine/Component.h"

namespace fs {

class Player;

// The local person's seat controls: opens the hand for dragging after the deal and takes the
// turn, by the play button or at once in automatic play.
class PlayerController : public Behaviour {
  public:
    Player* m_player = nullptr;

    // Called by the seat when its deal animation ends.
    void StartController();
    // Attaches a Draggable to every card object of the hand and shows the faces.
    void SetDraggable();
    // The local seat has the turn.
    void ActivatePlay();

  protected:
    void Awake() override;
};

}  // namespace fs
