#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace fs {

class RectSize;

// Bends a text label along a curve: every vertex of the label's geometry keeps its x and is
// raised by curveForText(x + width * pivotX) * curveMultiplier, so the text follows the curve
// from the label's left edge to its right edge.
class CurvedText : public Behaviour {
  public:
    std::function<float(float)> curveForText;
    float curveMultiplier = 1;
    RectSize* rectTrans = nullptr;
    float pivotX = 0.5f;

    // Applies the curve to the label's vertices (the renderer rebuilds the geometry).
    void ModifyVertices(std::vector<Vec3>& vertices) const;
    // Counts requests for the label's geometry to be rebuilt.
    int rebuildRequests() const { return m_rebuildRequests; }

  protected:
    void Awake() override;
    void OnEnable() override;

  private:
    int m_rebuildRequests = 0;
};

}  // namespace fs
