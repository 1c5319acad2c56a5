#pragma once

#include "platform/engine/Component.h"

namespace fs {

class Text;

// One row of the scoreboard: the hand number and that hand's points.
class ScoreDisplay : public Cloneable<ScoreDisplay> {
  public:
    Text* m_handText = nullptr;
    Text* m_scoreText = nullptr;

    // Writes both as plain whole numbers.
    void SetValues(int hand, int score);
    void RemapReferences(const CloneMap& map) override;
};

}  // namespace fs
