/*
 * Reveals a card by turning its object and swapping the sprite of the image beside it.
 */
#include "cards/CardDisplay.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"

namespace fs {

Image* CardDisplay::image() const { return GetComponent<Image>(); }

void CardDisplay::ShowCard() {
    object().SetRotation(Quat::Euler(0, 90, 0));
    // Without an image or a card the old picture stays, though the object has already been turned.
    if (Image* img = image(); img && m_card) img->sprite = m_card->m_sprite;
}

}  // namespace fs
