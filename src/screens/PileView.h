#pragma once

#include "platform/engine/Component.h"

namespace fs {

// Shows only the top cards of a won pile: the cards under them are covered anyway, and a pile
// grows by a whole trick at a time over a match. The card objects stay in the pile.
class PileView : public Behaviour {
  public:
    int m_visible = 6;

  protected:
    void Update(float deltaTime) override;

  private:
    int m_seenCount = -1;
};

}  // namespace fs
