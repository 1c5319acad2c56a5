#pragma once

namespace fs {

// Presses the buttons a player using automatic arrangement and automatic play would press:
// once a hand, when the ready panel is up, auto play (if off), auto sort and ready.
class AutoPlayer {
  public:
    // Looks at the table of the current scene; call once a frame.
    void Press();

  private:
    bool m_pressedThisHand = false;
};

}  // namespace fs
