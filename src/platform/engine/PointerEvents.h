#pragma once

#include "platform/engine/Math.h"

namespace fs {

// The three pointer-drag events the window's input delivers to a component of the object under
// the pointer (or of its nearest ancestor that has one). Positions are in world units: the
// logical screen with its origin at the centre and y up. A component implements this beside its
// own base class; the input finds it by a cross-cast, so the engine needs no game types.
class PointerDragHandler {
  public:
    virtual ~PointerDragHandler() = default;
    // The pointer went down on the object and moved past the drag threshold.
    virtual void OnBeginDrag(Vec3 pointer) = 0;
    // The pointer moved while dragging (also sent once right after OnBeginDrag).
    virtual void OnDrag(Vec3 pointer) = 0;
    // The pointer was released, or the drag was cut short (window lost, scene reloaded).
    virtual void OnEndDrag(Vec3 pointer) = 0;
};

}  // namespace fs
