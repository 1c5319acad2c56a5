#pragma once

#include "platform/engine/Component.h"

namespace fs {

// Shows only the top cards of a won pile, of the hand being played: the cards under them are
// covered anyway, and a pile grows by a whole trick at a time over a match. The card objects stay
// in the pile.
class PileView : public Behaviour {
  public:
    int m_visible = 6;
    // A new hand begins: the cards won so far stay in the pile, out of sight, so the pile
    // shows the tricks of the hand being played.
    void StartNewHand();

  protected:
    void Update(float deltaTime) override;

  private:
    int m_seenCount = -1;
    int m_firstShown = 0;
    int m_shownFrom = 0;
};

}  // namespace fs
