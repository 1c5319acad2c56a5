/*
 * Checks the game's synthesized sounds and their playback without a sound card. The first two
 * tests cover the clip data and the mapping from a source and clip name to a sound; the last plays
 * clips through SdlAudioOutput on SDL's dummy driver. There the audio subsystem must be up before
 * the output is made and must outlive it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SynthClips.h"

namespace fs {
namespace {

TEST(SynthClips, EveryClipIsShortAudibleAndInRange) {
    for (const std::string& name : SynthClipNames()) {
        SynthClip c = SynthesizeClip(name);
        EXPECT_EQ(c.name, name);
        ASSERT_FALSE(c.samples.empty()) << name;
        EXPECT_EQ(c.samples.size() % 2, 0u);
        // Samples are interleaved in pairs, so half their number is the count of frames: at a rate
        // of R, 3 * R samples last 1.5 seconds.
        double seconds = c.samples.size() / 2.0 / kSynthRate;
        EXPECT_LE(seconds, name == "music" ? 10.0 : 1.5) << name;
        int peak = 0;
        for (std::int16_t s : c.samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        // A peak above 1000, of the 32767 a 16-bit sample can reach, rules out a clip that is
        // silent or nearly so.
        EXPECT_GT(peak, 1000) << name;
        EXPECT_EQ(c.loops, name == "music");
    }
}

TEST(SynthClips, SourcesAndClipsOfTheGameResolveToTheirSounds) {
    // The last pair matches no known source or clip and is expected to fall back to the button
    // sound.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"m_shuffleAudio", "shuffle"}, "deal"},  {{"m_backgroundMusic", "music"}, "music"},
        {{"m_spinMachineAudio", "spin"}, "spin"}, {{"m_notificationAudio", ""}, "notification"},
        {{"m_winAudio", "Win.wav"}, "win"},       {{"m_finishAudio", "finish"}, "finish"},
        {{"m_buttonAudio", "click"}, "button"},   {{"other", "unknown"}, "button"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(ResolveClipName(in.first, in.second), want) << in.first;
}

TEST(SdlAudioOutput, EachSourceRestartsItsClipAndStops) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL reads the driver name during this call, so the variable has to be set first.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        // The inner block destroys the output while the audio subsystem is still running.
        SdlAudioOutput out;
        ASSERT_TRUE(out.isOpen());
        out.Play("m_backgroundMusic", "music");
        out.Play("m_slideAudio", "slide");
        out.Play("m_slideAudio", "slide");  // restarts on the same channel
        EXPECT_EQ(out.Playing("m_backgroundMusic"), "music");
        EXPECT_EQ(out.Playing("m_slideAudio"), "slide");
        out.Stop("m_backgroundMusic");
        EXPECT_EQ(out.Playing("m_backgroundMusic"), "");
        EXPECT_EQ(out.Playing("m_slideAudio"), "slide");
        out.Stop("never played");
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    SdlAudioOutput closed(false);  // no device: every call does nothing
    closed.Play("m_buttonAudio", "button");
    EXPECT_EQ(closed.Playing("m_buttonAudio"), "");
}

}  // namespace
}  // namespace fs
