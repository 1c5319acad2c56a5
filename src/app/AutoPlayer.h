#pragma once

namespace fs {

// Presses the buttons a player using automatic arrangement and automatic play would press:
// once a hand, when the ready panel is up, auto play (if off), auto sort and ready. Without
// `autoPlay` it leaves auto play off: the player readies and plays each set by hand (or the
// seat's turn timer plays it).
class AutoPlayer {
  public:
    explicit AutoPlayer(bool autoPlay = true) : m_autoPlay(autoPlay) {}

    // Looks at the table of the current scene; call once a frame.
    void Press();

  private:
    bool m_autoPlay;
    bool m_pressedThisHand = false;
};

}  // namespace fs
