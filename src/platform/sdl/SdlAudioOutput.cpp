/*
 * Synthesises the clips up front and plays them through SDL_mixer, with a fixed channel for each
 * source name. The constructor fills the clip table, Play resolves a source and clip name to an
 * entry and starts it on the source's channel, and Stop and Playing find that channel again by the
 * source. While m_open is false these calls have no effect and Playing gives "".
 */
#include "platform/sdl/SdlAudioOutput.h"

#include "platform/engine/Log.h"

namespace fs {

namespace {
// Channels are numbered 0 to 23 in order of first use and are not given back, so a 25th source
// gets -1 and stays silent.
constexpr int kMaxSources = 24;
}

SdlAudioOutput::SdlAudioOutput(bool open) {
    if (!open)
        return;
    if (Mix_OpenAudio(kSynthRate, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Error("audio: cannot open the mixer: ", Mix_GetError());
        return;
    }
    m_open = true;
    Mix_AllocateChannels(kMaxSources);
    for (const std::string& name : SynthClipNames()) {
        auto clip = std::make_unique<Clip>();
        clip->synth = SynthesizeClip(name);
        // QuickLoad keeps pointing at the samples, which live as long as the clip.
        clip->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip->synth.samples.data()),
                                        static_cast<Uint32>(clip->synth.samples.size() * 2));
        if (name == "music" && clip->chunk)
            Mix_VolumeChunk(clip->chunk, MIX_MAX_VOLUME / 2);
        m_clips[name] = std::move(clip);
    }
}

SdlAudioOutput::~SdlAudioOutput() {
    if (!m_open)
        return;
    // Playback stops before the chunks go, and the chunks go before the sample vectors they point
    // into; a quick-loaded chunk does not own its samples.
    Mix_HaltChannel(-1);
    for (auto& [name, clip] : m_clips)
        Mix_FreeChunk(clip->chunk);
    m_clips.clear();
    Mix_CloseAudio();
}

int SdlAudioOutput::ChannelOf(const std::string& source) {
    if (auto it = m_channels.find(source); it != m_channels.end())
        return it->second;
    int channel = static_cast<int>(m_channels.size());
    if (channel >= kMaxSources)
        return -1;
    m_channels[source] = channel;
    return channel;
}

void SdlAudioOutput::Play(const std::string& source, const std::string& clip) {
    if (!m_open)
        return;
    int channel = ChannelOf(source);
    auto it = m_clips.find(ResolveClipName(source, clip));
    if (channel < 0 || it == m_clips.end() || !it->second->chunk)
        return;
    Mix_HaltChannel(channel);
    int loops = it->second->synth.loops ? -1 : 0;
    if (Mix_PlayChannel(channel, it->second->chunk, loops) < 0) {
        Log::Error("audio: cannot play ", clip, ": ", Mix_GetError());
        return;
    }
    m_channelClip[channel] = it->first;
}

void SdlAudioOutput::Stop(const std::string& source) {
    if (!m_open)
        return;
    if (auto it = m_channels.find(source); it != m_channels.end()) {
        Mix_HaltChannel(it->second);
        m_channelClip.erase(it->second);
    }
}

std::string SdlAudioOutput::Playing(const std::string& source) const {
    auto it = m_channels.find(source);
    // A one-shot clip that runs out leaves its name in m_channelClip, so Mix_Playing decides
    // whether the source is silent.
    if (!m_open || it == m_channels.end() || !Mix_Playing(it->second))
        return "";
    auto c = m_channelClip.find(it->second);
    return c == m_channelClip.end() ? "" : c->second;
}

}  // namespace fs
