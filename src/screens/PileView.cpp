#include "screens/PileView.h"

#include "platform/engine/SceneObject.h"

namespace fs {

void PileView::Update(float /*deltaTime*/) {
    SceneObject& pile = object();
    const int n = pile.childCount();
    if (n == m_seenCount)
        return;
    m_seenCount = n;
    for (int i = 0; i < n; ++i)
        pile.GetChild(i)->SetActive(i >= n - m_visible);
}

}  // namespace fs
