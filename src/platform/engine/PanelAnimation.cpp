/*
 * Replays a grow-and-fade from the start whenever the component is enabled, applying the first
 * pose at once, then advances it by real time until the duration is reached.
 */
#include "platform/engine/PanelAnimation.h"

#include <algorithm>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"

namespace fs {

void PanelAnimation::OnEnable() {
    m_elapsed = 0;
    Apply();
}

void PanelAnimation::Update(float /*deltaTime*/) {
    if (m_elapsed >= duration)
        return;
    m_elapsed += scene().time().realDeltaTime;
    Apply();
}

void PanelAnimation::Apply() {
    const float t = progress();
    // Quadratic ease-out: t = 0.5 gives 0.75, so a startScale of 0.94 becomes 0.985.
    const float eased = 1 - (1 - t) * (1 - t);
    const float s = startScale + (1 - startScale) * eased;
    object().localScale = {s, s, 1};
    auto* group = GetComponent<CanvasGroup>();
    if (!group)
        group = object().AddComponent<CanvasGroup>();
    group->alpha = fade ? eased : 1.0f;
}

}  // namespace fs
