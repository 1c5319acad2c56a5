#include "screens/AudioManager.h"

#include "platform/services/AudioOutput.h"

namespace fs {

AudioManager* AudioManager::m_instance = nullptr;

void AudioManager::Awake() {
    m_instance = this;
}

void AudioManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void AudioManager::StartShuffleAudio() {
    if (m_output)
        m_output->Play("m_shuffleAudio", "shuffle");
}

void AudioManager::StartSlideAudio() {
    if (m_output)
        m_output->Play("m_slideAudio", "slide");
}

}  // namespace fs
