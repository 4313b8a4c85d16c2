// The Mixer on SDL_mixer: every clip of the book it is given is made and
// loaded once, when the output opens; playing then only hands chunks to
// channels (clip ids are the book's).
#pragma once

#include "platform/audio/clip_synth.h"
#include "platform/audio/mixer.h"
#include "platform/core/log.h"

#include <memory>
#include <string>

namespace platform {

inline constexpr int kAudioChannels = 16;

// The opened output, or nothing (after one log line) when SDL has no audio
// device or SDL_mixer cannot be loaded. `driver` picks SDL's audio driver
// ("dummy" runs without a sound card); empty leaves the choice to SDL.
// `library` names the SDL_mixer library file to load; empty: the system's.
std::unique_ptr<Mixer> openSdlMixer(Log& log, const ClipBook& clips, const std::string& driver = "",
                                    const std::string& library = "");

}  // namespace platform
