#pragma once

#include "platform/engine/Component.h"

namespace fs {

// The show animation of a panel: each time its object is shown it grows from a little smaller
// and fades in over `duration` seconds of real time (through a CanvasGroup on the object).
class PanelAnimation : public Behaviour {
  public:
    float duration = 0.15f;
    float startScale = 0.94f;
    // Fades in as it grows; a panel that covers the whole screen stays opaque instead, so that
    // nothing behind it shows through while it appears.
    bool fade = true;

    // 0 when just shown, 1 once the animation is over.
    float progress() const { return m_elapsed >= duration ? 1.0f : m_elapsed / duration; }

  protected:
    void OnEnable() override;
    void Update(float deltaTime) override;

  private:
    void Apply();
    float m_elapsed = 0;
};

}  // namespace fs
