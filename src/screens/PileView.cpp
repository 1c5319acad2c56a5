/*
 * Shows only a pile's top cards of the current hand, going through the children only when their
 * number or the hand's start changed.
 */
#include "screens/PileView.h"

#include "platform/engine/SceneObject.h"

namespace fs {

void PileView::Update(float /*deltaTime*/) {
    SceneObject& pile = object();
    const int n = pile.childCount();
    if (n == m_seenCount && m_firstShown == m_shownFrom)
        return;
    m_seenCount = n;
    m_shownFrom = m_firstShown;
    // With 10 cards, m_visible 6 and m_firstShown 5, indexes 5 to 9 show.
    for (int i = 0; i < n; ++i)
        pile.GetChild(i)->SetActive(i >= n - m_visible && i >= m_firstShown);
}

void PileView::StartNewHand() {
    m_firstShown = object().childCount();
}

}  // namespace fs
