#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/PointerEvents.h"

namespace fs {

class SceneObject;

// Lets a pointer drag a card within its hand. The three pointer events come from the window's
// input; the placeholder holds the card's future place in the fan while it follows the pointer.
class Draggable : public Behaviour, public PointerDragHandler {
  public:
    SceneObject* parentToReturnTo = nullptr;
    SceneObject* placeholderParent = nullptr;
    SceneObject* placeholder = nullptr;

    void OnBeginDrag(Vec3 pointer) override;
    void OnDrag(Vec3 pointer) override;
    void OnEndDrag(Vec3 pointer) override;

  protected:
    void Update(float deltaTime) override;
};

}  // namespace fs
