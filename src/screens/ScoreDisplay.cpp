/*
 * Prints a hand number and its points into two labels, skipping a label that is null.
 */
#include "screens/ScoreDisplay.h"

#include <string>

#include "platform/engine/Widgets.h"

namespace fs {

void ScoreDisplay::SetValues(int hand, int score) {
    if (m_handText)
        m_handText->text = std::to_string(hand);
    if (m_scoreText)
        m_scoreText->text = std::to_string(score);
}

// Points a cloned row at its own labels instead of the source row's.
void ScoreDisplay::RemapReferences(const CloneMap& map) {
    m_handText = RemapComponent(m_handText, map);
    m_scoreText = RemapComponent(m_scoreText, map);
}

}  // namespace fs
