/*
 * Passes sound requests from the seats, the match, the rooms and the profile on to one audio
 * output and one haptics device. Awake registers the object with the four hook interfaces and
 * OnDestroy takes it off again, so calls through those hooks reach it only in between. An effect
 * goes through PlayEffect and Vibrate, which read separate profile settings at the moment of the
 * call. Music has its own setting and goes to the output directly.
 */
#include "screens/AudioManager.h"

#include "platform/services/AudioOutput.h"
#include "platform/services/Haptics.h"
#include "profile/CloudService.h"

namespace fs {

AudioManager* AudioManager::m_instance = nullptr;

void AudioManager::Awake() {
    m_instance = this;
    SeatSounds::Register(this);
    MatchSounds::Register(this);
    RoomSounds::Register(this);
    ProfileSounds::Register(this);
}

void AudioManager::OnDestroy() {
    // A later instance may have taken the pointer in its own Awake; only the current holder clears
    // it.
    if (m_instance == this)
        m_instance = nullptr;
    SeatSounds::Unregister(this);
    MatchSounds::Unregister(this);
    RoomSounds::Unregister(this);
    ProfileSounds::Unregister(this);
}

void AudioManager::PlayEffect(const std::string& source, const std::string& clip) {
    if (m_output && CloudService::m_audio)
        m_output->Play(source, clip);
}

void AudioManager::StartBackgroundMusic() {
    if (!m_output)
        return;
    // The setting is read only here, so a change to it is heard after the next call.
    if (CloudService::m_sound) {
        m_output->Play("m_backgroundMusic", "music");
    } else {
        // Stop has to name the same source as Play above, or the music would run on.
        m_output->Stop("m_backgroundMusic");
    }
}

void AudioManager::StartShuffleAudio() {
    PlayEffect("m_shuffleAudio", "shuffle");
}

// `give` is a plain function pointer, so the feedback functions below can hold no state; they get
// the device as their argument.
void AudioManager::Vibrate(void (*give)(Haptics&)) {
    if (m_haptics && CloudService::m_vibrate)
        give(*m_haptics);
}

namespace {
void Tick(Haptics& h) {
    h.Selection();
}
void Light(Haptics& h) {
    h.Impact(ImpactStrength::Light);
}
void Medium(Haptics& h) {
    h.Impact(ImpactStrength::Medium);
}
void Heavy(Haptics& h) {
    h.Impact(ImpactStrength::Heavy);
}
void Success(Haptics& h) {
    h.Success();
}
}  // namespace

void AudioManager::ButtonSound() {
    PlayEffect("m_buttonAudio", "button");
    Vibrate(Tick);
}
void AudioManager::StartSortAudio() {
    PlayEffect("m_sortAudio", "sort");
    Vibrate(Light);
}
void AudioManager::StartSlideAudio() {
    PlayEffect("m_slideAudio", "slide");
    Vibrate(Medium);
}
void AudioManager::StartWinAudio() {
    PlayEffect("m_winAudio", "win");
    Vibrate(Medium);
}
void AudioManager::StartEmojiAudio() {
    PlayEffect("m_emojiAudio", "emoji");
    Vibrate(Success);
}
void AudioManager::StartFinishAudio() {
    PlayEffect("m_finishAudio", "finish");
    Vibrate(Heavy);
}
void AudioManager::SpinMachineAudio() {
    PlayEffect("m_spinMachineAudio", "spin");
    Vibrate(Light);
}
void AudioManager::NotificationAudio() {
    PlayEffect("m_notificationAudio", "notification");
    Vibrate(Success);
}

void AudioManager::SpinMachineAudioStop() {
    // Effects may be switched off while the spinner still sounds, so testing that setting here
    // would leave the sound running.
    if (m_output)
        m_output->Stop("m_spinMachineAudio");
}

}  // namespace fs
