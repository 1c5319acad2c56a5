/*
 * Bends a label by adding to its vertices in place, so each pass needs fresh geometry: a second
 * pass over the same vertices would add the curve again.
 */
#include "screens/CurvedText.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"

namespace fs {

void CurvedText::Awake() {
    rectTrans = GetComponent<RectSize>();
    ++m_rebuildRequests;
}

void CurvedText::OnEnable() {
    rectTrans = GetComponent<RectSize>();
    ++m_rebuildRequests;
}

void CurvedText::ModifyVertices(std::vector<Vec3>& vertices) const {
    if (!isActiveAndEnabled() || !curveForText)
        return;
    // With x counted from the label's centre, a width of 400 and pivotX 0.5 sample the curve from
    // 0 to 400; without a RectSize the plain x is used.
    const float width = rectTrans ? rectTrans->width : 0;
    for (Vec3& v : vertices)
        v.y += curveForText(v.x + width * pivotX) * curveMultiplier;
}

}  // namespace fs
