/*
 * Computes the sound clips from sine tones and filtered noise, with no sound files. SynthesizeClip
 * picks a recipe by name, mixes tones or noise into a Mono buffer at given start times, and
 * converts the sum to 16-bit stereo at the end. ResolveClipName maps the game's looser names onto
 * the list from SynthClipNames, so its result is a name SynthesizeClip has a recipe for.
 */
#include "platform/sdl/SynthClips.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fs {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// A mono buffer of `seconds`, mixed into and then written out as stereo.
struct Mono {
    // Overlapping sounds are added here, so a sum may pass 1.0 until Stereo clamps it.
    std::vector<float> s;
    explicit Mono(double seconds) : s(static_cast<size_t>(seconds * kSynthRate), 0.0f) {}

    // A sine from `f0` gliding to `f1`, with an attack and an exponential decay.
    void Tone(double start, double length, double f0, double f1, double gain, double attack,
              double decay) {
        // The phase is summed sample by sample, each step using the frequency of that moment, so a
        // glide from f0 to f1 has no jumps in the wave.
        double phase = 0;
        size_t a = static_cast<size_t>(start * kSynthRate);
        size_t n = static_cast<size_t>(length * kSynthRate);
        // A sound that runs past the end of the buffer is cut off there; the buffer does not grow.
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            double t = static_cast<double>(i) / kSynthRate;
            double f = f0 + (f1 - f0) * (t / length);
            phase += kTau * f / kSynthRate;
            // The level rises linearly over `attack` seconds while the decay already runs: with
            // attack 0.005 and decay 0.12 it peaks near 0.96, not 1.
            double env = std::min(1.0, t / attack) * std::exp(-t / decay);
            double tail = std::min(1.0, (length - t) / 0.01);  // no click at the end
            s[a + i] += static_cast<float>(gain * env * tail * std::sin(phase));
        }
    }
    // Noise through a one-pole low-pass: a soft brush of a card.
    void Noise(double start, double length, double gain, double decay, double smooth) {
        // The fixed seed makes the noise the same on each call, so a clip sounds alike in every
        // run.
        std::uint32_t state = 12345;
        double y = 0;
        size_t a = static_cast<size_t>(start * kSynthRate);
        size_t n = static_cast<size_t>(length * kSynthRate);
        for (size_t i = 0; i < n && a + i < s.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give 0 up to just below 1, which is then stretched
            // to -1 up to just below 1.
            double x = (static_cast<double>(state >> 8) / (1 << 24)) * 2 - 1;
            // `smooth` is the share of the gap to the new value that y closes per sample: 0.12 for
            // "slide" follows more slowly, and so sounds duller, than 0.35 for "deal".
            y += (x - y) * smooth;
            double t = static_cast<double>(i) / kSynthRate;
            double env = std::min(1.0, t / 0.004) * std::exp(-t / decay);
            s[a + i] += static_cast<float>(gain * env * y);
        }
    }
    std::vector<std::int16_t> Stereo() const {
        std::vector<std::int16_t> out(s.size() * 2);
        for (size_t i = 0; i < s.size(); ++i) {
            // The clamp keeps loud sums from wrapping round in 16 bits; 0.5 becomes 16000 and full
            // level 32000, a little under the limit of 32767.
            auto v = static_cast<std::int16_t>(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32000));
            out[2 * i] = out[2 * i + 1] = v;
        }
        return out;
    }
};

// Twelve semitones double the frequency: 0 gives 440 Hz, 12 gives 880 Hz and -12 gives 220 Hz.
double Note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

Mono Music() {
    // Four soft chords, two seconds each: C major, A minor, F major, G major.
    constexpr int kChords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};
    const double bar = 2.0;
    Mono m(bar * 4);
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k) {
            double f = Note(kChords[c][k]);
            // A slow swell that fades before the next chord; the loop point falls in silence.
            m.Tone(c * bar, bar, f, f, 0.07, 0.5, 1.4);
            m.Tone(c * bar, bar, 2 * f, 2 * f, 0.015, 0.6, 0.9);
        }
        // The bass lies an octave below the chord's first note: for the first chord -9 - 12 = -21,
        // about 131 Hz.
        double bass = Note(kChords[c][0] - 12);
        m.Tone(c * bar, bar, bass, bass, 0.06, 0.3, 1.2);
    }
    return m;
}

}  // namespace

// The order matters to ResolveClipName, which takes the first name it finds: a text with both
// "sort" and "win" in it gives "sort".
const std::vector<std::string>& SynthClipNames() {
    static const std::vector<std::string> names{"deal", "sort",  "slide",        "win",    "finish",
                                                "spin", "emoji", "notification", "button", "music"};
    return names;
}

SynthClip SynthesizeClip(const std::string& name) {
    SynthClip clip;
    clip.name = name;
    if (name == "deal") {
        Mono m(0.12);
        m.Noise(0, 0.12, 0.5, 0.03, 0.35);
        clip.samples = m.Stereo();
    } else if (name == "sort") {
        Mono m(0.45);
        // The brushes start 0.07 s apart and overlap; the last runs from 0.28 to 0.38 s, inside
        // the 0.45 s buffer.
        for (int i = 0; i < 5; ++i)
            m.Noise(i * 0.07, 0.1, 0.35, 0.025, 0.3);
        clip.samples = m.Stereo();
    } else if (name == "slide") {
        Mono m(0.3);
        m.Noise(0, 0.3, 0.45, 0.09, 0.12);
        clip.samples = m.Stereo();
    } else if (name == "win") {
        Mono m(0.6);
        m.Tone(0, 0.25, Note(3), Note(3), 0.3, 0.005, 0.12);
        m.Tone(0.12, 0.25, Note(7), Note(7), 0.3, 0.005, 0.12);
        m.Tone(0.24, 0.36, Note(10), Note(10), 0.3, 0.005, 0.2);
        clip.samples = m.Stereo();
    } else if (name == "finish") {
        Mono m(1.4);
        const int notes[4] = {3, 7, 10, 15};
        // Each note is shortened by its own start time, so the four enter one after another and
        // end together at 1.4 s.
        for (int i = 0; i < 4; ++i)
            m.Tone(i * 0.16, 1.4 - i * 0.16, Note(notes[i]), Note(notes[i]), 0.22, 0.01, 0.5);
        clip.samples = m.Stereo();
    } else if (name == "spin") {
        Mono m(0.9);
        // The pitch cycles through semitones 12, 14 and 16; the last tick ends at 0.82 s, inside
        // the buffer.
        for (int i = 0; i < 12; ++i)
            m.Tone(i * 0.07, 0.05, Note(12 + (i % 3) * 2), Note(12 + (i % 3) * 2), 0.18, 0.002,
                   0.02);
        clip.samples = m.Stereo();
    } else if (name == "emoji") {
        Mono m(0.3);
        m.Tone(0, 0.3, Note(5), Note(17), 0.3, 0.005, 0.12);
        clip.samples = m.Stereo();
    } else if (name == "notification") {
        Mono m(0.5);
        m.Tone(0, 0.2, Note(10), Note(10), 0.3, 0.004, 0.08);
        m.Tone(0.1, 0.4, Note(15), Note(15), 0.3, 0.004, 0.15);
        clip.samples = m.Stereo();
    } else if (name == "music") {
        clip.samples = Music().Stereo();
        clip.loops = true;
    } else {
        // The clip is renamed because this branch also takes unknown names, and the name should
        // tell which sound was made.
        clip.name = "button";
        Mono m(0.08);
        m.Tone(0, 0.08, Note(12), Note(7), 0.3, 0.002, 0.025);
        clip.samples = m.Stereo();
    }
    return clip;
}

std::string ResolveClipName(const std::string& source, const std::string& clip) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    static const std::vector<std::pair<std::string, std::string>> aliases{
        {"shuffle", "deal"}, {"background", "music"}, {"spinmachine", "spin"}};
    // The clip's text is tried against both the names and the aliases before the source is looked
    // at: clip "Shuffle1" on source "Music" gives "deal", not "music".
    for (const std::string& text : {lower(clip), lower(source)}) {
        for (const std::string& name : SynthClipNames()) {
            if (text.find(name) != std::string::npos)
                return name;
        }
        for (const auto& [alias, name] : aliases) {
            if (text.find(alias) != std::string::npos)
                return name;
        }
    }
    return "button";
}

}  // namespace fs
