#pragma once

#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>

#include "platform/sdl/SynthClips.h"
#include "platform/services/AudioOutput.h"

namespace fs {

// The game's sounds through SDL_mixer. Each source plays on its own mixer channel, so playing a
// source again restarts its clip; the clips are synthesised when the output opens (the music
// loops). Without an audio device every call does nothing.
class SdlAudioOutput : public AudioOutput {
  public:
    // Opens the mixer when `open` (the caller has initialised SDL's audio); logs and stays
    // silent on failure.
    explicit SdlAudioOutput(bool open = true);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void Play(const std::string& source, const std::string& clip) override;
    void Stop(const std::string& source) override;

    bool isOpen() const { return m_open; }
    // The clip a source is playing now ("" when it is silent or the mixer is closed).
    std::string Playing(const std::string& source) const;

  private:
    struct Clip {
        SynthClip synth;
        Mix_Chunk* chunk = nullptr;
    };
    int ChannelOf(const std::string& source);

    bool m_open = false;
    std::map<std::string, std::unique_ptr<Clip>> m_clips;
    std::map<std::string, int> m_channels;
    std::map<int, std::string> m_channelClip;
};

}  // namespace fs
