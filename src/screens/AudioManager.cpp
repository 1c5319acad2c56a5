#include "screens/AudioManager.h"

#include "platform/services/AudioOutput.h"
#include "profile/CloudService.h"

namespace fs {

AudioManager* AudioManager::m_instance = nullptr;

void AudioManager::Awake() {
    m_instance = this;
}

void AudioManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void AudioManager::PlayEffect(const std::string& source, const std::string& clip) {
    if (m_output && CloudService::m_audio)
        m_output->Play(source, clip);
}

void AudioManager::StartBackgroundMusic() {
    if (!m_output)
        return;
    if (CloudService::m_sound) {
        m_output->Play("m_backgroundMusic", "music");
    } else {
        m_output->Stop("m_backgroundMusic");
    }
}

void AudioManager::ButtonSound() {
    PlayEffect("m_buttonAudio", "button");
}
void AudioManager::StartShuffleAudio() {
    PlayEffect("m_shuffleAudio", "shuffle");
}
void AudioManager::StartSortAudio() {
    PlayEffect("m_sortAudio", "sort");
}
void AudioManager::StartSlideAudio() {
    PlayEffect("m_slideAudio", "slide");
}
void AudioManager::StartWinAudio() {
    PlayEffect("m_winAudio", "win");
}
void AudioManager::StartEmojiAudio() {
    PlayEffect("m_emojiAudio", "emoji");
}
void AudioManager::StartFinishAudio() {
    PlayEffect("m_finishAudio", "finish");
}
void AudioManager::SpinMachineAudio() {
    PlayEffect("m_spinMachineAudio", "spin");
}
void AudioManager::NotificationAudio() {
    PlayEffect("m_notificationAudio", "notification");
}

void AudioManager::SpinMachineAudioStop() {
    if (m_output)
        m_output->Stop("m_spinMachineAudio");
}

}  // namespace fs
