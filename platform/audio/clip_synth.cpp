#include "platform/audio/clip_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kClipSampleRate;

constexpr std::array<std::string_view, 9> kNames = {"jump", "hit",  "fall", "bounce", "coin",
                                                     "click", "door", "dart", "music"};

enum class Wave { Sine, Square, Triangle, Noise };

struct Voice {
    double start = 0, seconds = 0.1;  // when and how long
    double from = 440, to = 440;      // pitch glides exponentially from `from` to `to`
    Wave wave = Wave::Sine;
    double amp = 0.5;
    double attack = 0.005;    // seconds of linear rise
    double decay = 2;         // shape of the fall to silence at the end: (1 - u)^decay
    double vibratoHz = 0, vibratoDepth = 0;  // depth as a fraction of the pitch
    double lowpass = 1;       // noise only: one-pole smoothing, 1 = none
};

double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A mix of voices in floating point; written out once, scaled to a set peak.
class Mix {
public:
    explicit Mix(double seconds) : samples_(static_cast<std::size_t>(std::lround(seconds * kRate))) {}

    // wrap: a tail past the end continues at the beginning, so a looping clip
    // has no seam.
    void add(const Voice& v, bool wrap = false) {
        const auto first = static_cast<std::size_t>(std::lround(v.start * kRate));
        const auto count = static_cast<std::size_t>(std::lround(v.seconds * kRate));
        double phase = 0, smooth = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = first + i;
            if (at >= samples_.size()) {
                if (!wrap || samples_.empty()) break;
                at %= samples_.size();
            }
            const double t = static_cast<double>(i) / kRate;
            const double u = static_cast<double>(i) / static_cast<double>(count);
            const double envelope = std::min(1.0, t / v.attack) * std::pow(1.0 - u, v.decay);
            double pitch = v.from * std::pow(v.to / v.from, u);
            if (v.vibratoHz > 0) pitch *= 1 + v.vibratoDepth * std::sin(2 * kPi * v.vibratoHz * t);
            phase += 2 * kPi * pitch / kRate;
            double s = 0;
            switch (v.wave) {
                case Wave::Sine: s = std::sin(phase); break;
                case Wave::Square: s = std::tanh(4 * std::sin(phase)) / std::tanh(4.0); break;  // soft edges, less buzz
                case Wave::Triangle: s = 2 / kPi * std::asin(std::sin(phase)); break;
                case Wave::Noise:
                    smooth += v.lowpass * (noise() - smooth);
                    s = smooth;
                    break;
            }
            samples_[at] += static_cast<float>(s * v.amp * envelope);
        }
    }

    std::vector<std::int16_t> finish(double peak) const {
        float highest = 0;
        for (const float s : samples_) highest = std::max(highest, std::abs(s));
        const double gain = highest > 0 ? peak * 32767.0 / highest : 0;
        std::vector<std::int16_t> out(samples_.size());
        for (std::size_t i = 0; i < samples_.size(); ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(std::lround(samples_[i] * gain), -32767l, 32767l));
        return out;
    }

private:
    // xorshift32: the same noise on every platform and every run.
    double noise() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

    std::vector<float> samples_;
    std::uint32_t state_ = 0x9e3779b9u;
};

std::vector<std::int16_t> jump() {
    Mix m(0.16);
    m.add({.seconds = 0.15, .from = 330, .to = 700, .wave = Wave::Square, .amp = 0.5, .decay = 1.5});
    m.add({.seconds = 0.12, .from = 660, .to = 1400, .amp = 0.2, .decay = 2});
    return m.finish(0.6);
}

std::vector<std::int16_t> bounce() {
    Mix m(0.24);
    m.add({.seconds = 0.24, .from = 170, .to = 380, .amp = 0.6, .decay = 1.8, .vibratoHz = 28, .vibratoDepth = 0.08});
    m.add({.seconds = 0.16, .from = 340, .to = 760, .wave = Wave::Triangle, .amp = 0.25, .decay = 2.5});
    return m.finish(0.6);
}

std::vector<std::int16_t> hit() {
    Mix m(0.3);
    m.add({.seconds = 0.16, .wave = Wave::Noise, .amp = 0.8, .attack = 0.002, .decay = 3, .lowpass = 0.35});
    m.add({.seconds = 0.3, .from = 120, .to = 50, .amp = 0.9, .attack = 0.002, .decay = 2});
    return m.finish(0.7);
}

std::vector<std::int16_t> fall() {
    Mix m(0.75);
    m.add({.seconds = 0.75, .from = 720, .to = 110, .wave = Wave::Triangle, .amp = 0.6, .decay = 1.4,
           .vibratoHz = 7, .vibratoDepth = 0.03});
    m.add({.seconds = 0.6, .from = 360, .to = 70, .wave = Wave::Square, .amp = 0.12, .decay = 1.8});
    return m.finish(0.55);
}

std::vector<std::int16_t> coin() {
    Mix m(0.4);
    m.add({.seconds = 0.09, .from = 988, .to = 988, .wave = Wave::Square, .amp = 0.35, .decay = 1});
    m.add({.start = 0.075, .seconds = 0.32, .from = 1319, .to = 1319, .wave = Wave::Square, .amp = 0.35, .decay = 2.5});
    m.add({.start = 0.075, .seconds = 0.28, .from = 2638, .to = 2638, .amp = 0.1, .decay = 3});
    return m.finish(0.5);
}

std::vector<std::int16_t> click() {
    Mix m(0.04);
    m.add({.seconds = 0.035, .from = 1800, .to = 1200, .amp = 0.6, .attack = 0.001, .decay = 4});
    m.add({.seconds = 0.012, .wave = Wave::Noise, .amp = 0.3, .attack = 0.001, .decay = 2, .lowpass = 0.6});
    return m.finish(0.5);
}

std::vector<std::int16_t> door() {
    Mix m(0.7);
    m.add({.seconds = 0.7, .wave = Wave::Noise, .amp = 0.9, .attack = 0.25, .decay = 1.5, .lowpass = 0.06});
    m.add({.start = 0.05, .seconds = 0.6, .from = 220, .to = 330, .amp = 0.3, .attack = 0.1, .decay = 2});
    m.add({.start = 0.15, .seconds = 0.5, .from = 330, .to = 495, .amp = 0.2, .attack = 0.1, .decay = 2});
    return m.finish(0.55);
}

std::vector<std::int16_t> dart() {
    Mix m(0.14);
    m.add({.seconds = 0.08, .wave = Wave::Noise, .amp = 0.6, .attack = 0.001, .decay = 2.5, .lowpass = 0.5});
    m.add({.seconds = 0.13, .from = 1500, .to = 480, .wave = Wave::Triangle, .amp = 0.6, .attack = 0.002, .decay = 1.8});
    return m.finish(0.55);
}

// Four bars at 120 beats a minute over C, A minor, F and G: a triangle bass,
// a plucked arpeggio in eighths, a soft pentatonic tune and a light hat.
std::vector<std::int16_t> music() {
    constexpr double kBeat = 0.5;
    constexpr int kBars = 4;
    Mix m(kBars * 4 * kBeat);
    constexpr std::array<int, kBars> roots = {48, 45, 41, 43};                       // C3 A2 F2 G2
    constexpr std::array<std::array<int, 3>, kBars> chords = {{{0, 4, 7}, {0, 3, 7}, {0, 4, 7}, {0, 4, 7}}};
    // One note a beat, 0 = rest; E G A G | A C' A E | A G E C | D E G D
    constexpr std::array<int, kBars * 4> tune = {76, 79, 81, 79, 81, 84, 81, 76, 81, 79, 76, 72, 74, 76, 79, 74};
    constexpr std::array<int, 8> arpeggio = {0, 1, 2, 1, 3, 2, 1, 2};  // indices into chord tones + octave
    for (int bar = 0; bar < kBars; ++bar) {
        const double barStart = bar * 4 * kBeat;
        const int root = roots[static_cast<std::size_t>(bar)];
        const auto& chord = chords[static_cast<std::size_t>(bar)];
        // Bass: root on 1 and 3, fifth on 2 and 4.
        for (int beat = 0; beat < 4; ++beat) {
            const int note = root + (beat % 2 == 0 ? 0 : 7);
            const double f = midi(note);
            m.add({.start = barStart + beat * kBeat, .seconds = kBeat * 0.95, .from = f, .to = f,
                   .wave = Wave::Triangle, .amp = 0.32, .attack = 0.01, .decay = 1.2}, true);
        }
        for (int step = 0; step < 8; ++step) {
            const int index = arpeggio[static_cast<std::size_t>(step)];
            const int note = root + 24 + (index == 3 ? 12 : chord[static_cast<std::size_t>(index)]);
            const double f = midi(note);
            const double at = barStart + step * kBeat / 2;
            m.add({.start = at, .seconds = 0.4, .from = f, .to = f, .amp = 0.11, .attack = 0.004, .decay = 3}, true);
            m.add({.start = at, .seconds = 0.25, .from = 2 * f, .to = 2 * f, .amp = 0.03, .attack = 0.004, .decay = 4},
                  true);
            if (step % 2 == 1)
                m.add({.start = at, .seconds = 0.04, .wave = Wave::Noise, .amp = 0.05, .attack = 0.001, .decay = 3,
                       .lowpass = 0.8}, true);
        }
        for (int beat = 0; beat < 4; ++beat) {
            const int note = tune[static_cast<std::size_t>(bar) * 4 + static_cast<std::size_t>(beat)];
            if (note == 0) continue;
            const double f = midi(note);
            const double at = barStart + beat * kBeat;
            m.add({.start = at, .seconds = kBeat * 0.9, .from = f, .to = f, .amp = 0.16, .attack = 0.015,
                   .decay = 1.6, .vibratoHz = 5, .vibratoDepth = 0.004}, true);
            m.add({.start = at, .seconds = kBeat * 0.8, .from = f, .to = f, .wave = Wave::Square, .amp = 0.04,
                   .attack = 0.015, .decay = 2}, true);
        }
    }
    return m.finish(0.45);
}

}  // namespace

std::span<const std::string_view> clipNames() { return kNames; }

int clipIndex(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::int16_t> synthesizeClip(std::string_view name) {
    if (name == "jump") return jump();
    if (name == "hit") return hit();
    if (name == "fall") return fall();
    if (name == "bounce") return bounce();
    if (name == "coin") return coin();
    if (name == "click") return click();
    if (name == "door") return door();
    if (name == "dart") return dart();
    if (name == "music") return music();
    return {};
}

std::vector<std::uint8_t> toWav(std::span<const std::int16_t> samples, int sampleRate) {
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * 2);
    u16(2);   // bytes per frame
    u16(16);  // bits per sample
    tag("data");
    u32(dataBytes);
    for (const std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace platform
