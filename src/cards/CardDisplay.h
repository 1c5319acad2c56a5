#pragma once

#include "platform/engine/Component.h"
#include "rules/Card.h"

namespace fs {

class Image;

// The card object's view of its card. The picture is the image widget on the same object; it
// shows the template's picture (the back) until ShowCard turns the face up.
class CardDisplay : public Cloneable<CardDisplay> {
  public:
    const Card* m_card = nullptr;

    // Turns the object edge-on (world rotation 0, 90, 0) and shows the face; the fan the card
    // lies in turns it flat again over the next frames, a quarter-turn flip.
    void ShowCard();
    Image* image() const;
};

}  // namespace fs
