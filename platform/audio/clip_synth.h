// Sounds made by code: voices of sine, square, triangle and noise with
// envelopes and pitch glides, mixed and scaled to a peak, and the book of a
// game's named clips that the mixer loads. No sample files exist; a recipe
// always gives the same samples. The recipes themselves are the game's (it
// hands its book to the audio output).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kClipSampleRate = 22050;  // 16-bit mono

enum class Wave { Sine, Square, Triangle, Noise };

struct Voice {
    double start = 0, seconds = 0.1;  // when and how long
    double from = 440, to = 440;      // pitch glides exponentially from `from` to `to`
    Wave wave = Wave::Sine;
    double amp = 0.5;
    double attack = 0.005;                   // seconds of linear rise
    double decay = 2;                        // shape of the fall to silence at the end: (1 - u)^decay
    double vibratoHz = 0, vibratoDepth = 0;  // depth as a fraction of the pitch
    double lowpass = 1;                      // noise only: one-pole smoothing, 1 = none
};

// The frequency of a MIDI note number (69 is the A of 440 Hz).
double midiNote(int note);

// A mix of voices in floating point; written out once, scaled to a set peak.
class ClipMix {
public:
    explicit ClipMix(double seconds);
    // wrap: a tail past the end continues at the beginning, so a looping clip
    // has no seam.
    void add(const Voice& v, bool wrap = false);
    // 16-bit samples whose loudest is `peak` (0 to 1) of full scale.
    std::vector<std::int16_t> finish(double peak) const;

private:
    double noise();  // xorshift32: the same noise on every platform and every run

    std::vector<float> samples_;
    std::uint32_t state_ = 0x9e3779b9u;
};

struct ClipRecipe {
    std::string_view name;
    std::vector<std::int16_t> (*make)();
};

// A game's clips by name; a clip's index in the book is its id. Views the
// recipes, which must outlive it (a static table).
class ClipBook {
public:
    ClipBook() = default;
    explicit ClipBook(std::span<const ClipRecipe> recipes) : recipes_(recipes) {}

    int size() const { return static_cast<int>(recipes_.size()); }
    std::string_view name(int id) const;
    // The id of a clip, or -1 for a name that has no clip.
    int index(std::string_view name) const;
    // The samples of a named clip; empty for a name that has no clip.
    std::vector<std::int16_t> make(std::string_view name) const;

private:
    std::span<const ClipRecipe> recipes_;
};

// A complete RIFF/WAVE file of 16-bit mono samples, for loaders that take files.
std::vector<std::uint8_t> toWav(std::span<const std::int16_t> samples, int sampleRate = kClipSampleRate);

}  // namespace platform
