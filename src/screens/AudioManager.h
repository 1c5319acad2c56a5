#pragma once

#include <string>

#include "match/MatchHooks.h"
#include "online/OnlineHooks.h"
#include "platform/engine/Component.h"
#include "profile/ProfileHooks.h"
#include "seats/SeatHooks.h"

namespace fs {

class AudioOutput;
class Haptics;

// Plays the game's music and effects, one source per sound, each started from its beginning.
// The profile's settings gate them: music ("SOUND") and effects ("AUDIO").
class AudioManager : public Behaviour,
                     public SeatSounds,
                     public MatchSounds,
                     public RoomSounds,
                     public ProfileSounds {
  public:
    static AudioManager* m_instance;

    AudioOutput* m_output = nullptr;
    Haptics* m_haptics = nullptr;

    // Plays the music if it is switched on, otherwise stops it.
    void StartBackgroundMusic();
    void ButtonSound();
    void StartShuffleAudio() override;
    void StartSortAudio();
    void StartSlideAudio() override;
    void StartWinAudio() override;
    void StartEmojiAudio() override;
    void StartFinishAudio();
    void SpinMachineAudio() override;
    // Stops the spinner's sound whatever the settings.
    void SpinMachineAudioStop() override;
    void NotificationAudio();

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    void PlayEffect(const std::string& source, const std::string& clip);
    // The haptic feedback of an effect: given whenever vibration is on, even with effects off.
    void Vibrate(void (*give)(Haptics&));
};

}  // namespace fs
