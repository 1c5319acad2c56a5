#pragma once

#include "platform/engine/Component.h"

namespace fs {

class AudioOutput;

// Plays the game's sounds. This first form plays the two sounds of the deal and the table;
// the others, the settings gates and haptics build on it.
class AudioManager : public Behaviour {
  public:
    static AudioManager* m_instance;

    AudioOutput* m_output = nullptr;

    void StartShuffleAudio();
    void StartSlideAudio();

  protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace fs
