#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fs {

// The game's sounds, made at start-up from short envelopes of sine tones and noise: 16-bit
// stereo samples at kSynthRate.
inline constexpr int kSynthRate = 44100;

struct SynthClip {
    std::string name;
    std::vector<std::int16_t> samples;  // interleaved left, right
    bool loops = false;
};

// The names of the clips SynthesizeClip knows: deal, sort, slide, win, finish, spin, emoji,
// notification, button and music (a calm loop of soft chords).
const std::vector<std::string>& SynthClipNames();

// Makes the clip of that name; an unknown name gives the button sound.
SynthClip SynthesizeClip(const std::string& name);

// Which clip plays for a source and clip name of the game: the first known clip name found in
// the clip's name, then in the source's (case ignored; "shuffle" is the deal sound, "background"
// the music), else "button".
std::string ResolveClipName(const std::string& source, const std::string& clip);

}  // namespace fs
