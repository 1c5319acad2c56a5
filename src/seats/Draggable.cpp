/*
 * Takes a card out of its hand during a drag and keeps an empty object in the hand at the index
 * where the card will land. The placeholder pointer doubles as the drag state: OnBeginDrag sets
 * it, the other handlers do nothing while it is null, and OnEndDrag clears it.
 */
#include "seats/Draggable.h"

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

namespace fs {

void Draggable::OnBeginDrag(Vec3 pointer) {
    if (!enabled())
        return;
    SceneObject& card = object();
    SceneObject* hand = card.parent();
    if (!hand)
        return;
    placeholder = scene().CreateObject("placeholder", hand);
    placeholder->SetSiblingIndex(card.GetSiblingIndex());
    placeholder->localPosition = card.localPosition;
    placeholder->localRotation = card.localRotation;
    parentToReturnTo = hand;
    placeholderParent = hand;
    // Outside the hand the card is no longer a child the fan lays out; the placeholder takes its
    // slot.
    card.SetParent(hand->parent());
    card.SetPosition(pointer);
}

void Draggable::OnDrag(Vec3 pointer) {
    if (!placeholder)
        return;
    SceneObject& card = object();
    card.SetPosition(pointer);
    if (placeholder->parent() != placeholderParent)
        placeholder->SetParent(placeholderParent);
    int newIndex = placeholderParent->childCount();
    for (int i = 0; i < placeholderParent->childCount(); ++i) {
        if (card.position().x < placeholderParent->GetChild(i)->position().x) {
            newIndex = i;
            // Taking the placeholder from a lower index shifts the later children down: from 1 to
            // before child 4 means index 3.
            if (placeholder->GetSiblingIndex() < newIndex)
                newIndex--;
            break;
        }
    }
    placeholder->SetSiblingIndex(newIndex);
}

void Draggable::OnEndDrag(Vec3 /*pointer*/) {
    if (!placeholder)
        return;
    SceneObject& card = object();
    int index = placeholder->GetSiblingIndex();
    card.SetParent(parentToReturnTo);
    card.SetSiblingIndex(index);
    // The placeholder leaves the hand now, so the fan counts the card in its place at once.
    placeholder->SetParent(nullptr);
    scene().Destroy(placeholder);
    placeholder = nullptr;
}

void Draggable::Update(float /*deltaTime*/) {
    if (placeholder)
        object().SetRotation(placeholder->rotation());
}

}  // namespace fs
