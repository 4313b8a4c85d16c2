/*
 * Builds clips from voices: ClipMix::add() sums each voice into a float buffer without clipping,
 * and finish() scales the sum to 16 bits. ClipBook looks recipes up by name and runs them, and
 * toWav() puts a header before the samples. The noise state carries over from voice to voice, so
 * the order of noise voices changes the samples.
 */
#include "platform/audio/clip_synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kClipSampleRate;

}  // namespace

// Twelve notes double the frequency: 81 gives 880 Hz, 57 gives 220.
double midiNote(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

ClipMix::ClipMix(double seconds) : samples_(static_cast<std::size_t>(std::lround(seconds * kRate))) {}

void ClipMix::add(const Voice& v, bool wrap) {
    const auto first = static_cast<std::size_t>(std::lround(v.start * kRate));
    const auto count = static_cast<std::size_t>(std::lround(v.seconds * kRate));
    double phase = 0, smooth = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = first + i;
        // In a mix of 100 samples, position 105 lands on 5 when wrapping; otherwise the rest of
        // the voice is dropped.
        if (at >= samples_.size()) {
            if (!wrap || samples_.empty()) break;
            at %= samples_.size();
        }
        const double t = static_cast<double>(i) / kRate;
        const double u = static_cast<double>(i) / static_cast<double>(count);
        // With an attack of 0.005 and a decay of 2, a 0.1 s voice is at 0.25 halfway: the rise is
        // over and (1 - 0.5)^2 remains.
        const double envelope = std::min(1.0, t / v.attack) * std::pow(1.0 - u, v.decay);
        // The glide is even in ratio: 220 to 880 passes 440 halfway. Neither end may be 0.
        double pitch = v.from * std::pow(v.to / v.from, u);
        if (v.vibratoHz > 0) pitch *= 1 + v.vibratoDepth * std::sin(2 * kPi * v.vibratoHz * t);
        // Summed step by step, so a changing pitch bends the wave without a jump.
        phase += 2 * kPi * pitch / kRate;
        double s = 0;
        switch (v.wave) {
            case Wave::Sine: s = std::sin(phase); break;
            case Wave::Square: s = std::tanh(4 * std::sin(phase)) / std::tanh(4.0); break;  // soft edges, less buzz
            case Wave::Triangle: s = 2 / kPi * std::asin(std::sin(phase)); break;
            case Wave::Noise:
                // Moves only part of the way to the new random value; 0.5 goes half of it.
                smooth += v.lowpass * (noise() - smooth);
                s = smooth;
                break;
        }
        samples_[at] += static_cast<float>(s * v.amp * envelope);
    }
}

std::vector<std::int16_t> ClipMix::finish(double peak) const {
    float highest = 0;
    for (const float s : samples_) highest = std::max(highest, std::abs(s));
    // A mix peaking at 2.0 with peak 0.5 gets a gain of 8191.75, so its loudest sample becomes
    // 16384. Silence gets 0 rather than a division by zero.
    const double gain = highest > 0 ? peak * 32767.0 / highest : 0;
    std::vector<std::int16_t> out(samples_.size());
    for (std::size_t i = 0; i < samples_.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(samples_[i] * gain), -32767l, 32767l));
    return out;
}

// The state starts non-zero and xorshift never brings it to 0, so the result lies strictly between
// -1 and 1.
double ClipMix::noise() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
}

std::string_view ClipBook::name(int id) const {
    return id >= 0 && id < size() ? recipes_[static_cast<std::size_t>(id)].name : std::string_view{};
}

// The first match wins if a name occurs twice.
int ClipBook::index(std::string_view name) const {
    for (std::size_t i = 0; i < recipes_.size(); ++i)
        if (recipes_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::int16_t> ClipBook::make(std::string_view name) const {
    const int id = index(name);
    return id < 0 ? std::vector<std::int16_t>{} : recipes_[static_cast<std::size_t>(id)].make();
}

std::vector<std::uint8_t> toWav(std::span<const std::int16_t> samples, int sampleRate) {
    std::vector<std::uint8_t> out;
    out.reserve(44 + samples.size() * 2);
    // Shifting out the low byte first gives little-endian output on any host.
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
    // The size leaves out the 8 bytes of the tag and itself: 2205 samples are 4410 data bytes,
    // 4446 here and 4454 in all.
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
