// The game's sounds, made by our own code at start-up: short effects and a
// looping tune built from sine, square, triangle and noise voices with
// envelopes. No sample files exist; the same name always gives the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kClipSampleRate = 22050;  // 16-bit mono

// Every clip the game has; a clip's index in this list is its id.
std::span<const std::string_view> clipNames();
// The id of a clip, or -1 for a name that has no clip.
int clipIndex(std::string_view name);

// The samples of a named clip; empty for a name that has no clip.
std::vector<std::int16_t> synthesizeClip(std::string_view name);

// A complete RIFF/WAVE file of 16-bit mono samples, for loaders that take files.
std::vector<std::uint8_t> toWav(std::span<const std::int16_t> samples, int sampleRate = kClipSampleRate);

}  // namespace platform
