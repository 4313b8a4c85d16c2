// The Mixer on SDL_mixer: every clip of the book it is given is made once,
// off the caller's thread (clip_batch.h), and loaded when made; playing then
// only hands chunks to channels (clip ids are the book's).
#pragma once

#include "platform/audio/clip_batch.h"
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
// `batch`: those clips being made (started early, so that it is done
// sooner); none: one is started now.
std::unique_ptr<Mixer> openSdlMixer(Log& log, const ClipBook& clips, const std::string& driver = "",
                                    const std::string& library = "", std::unique_ptr<ClipBatch> batch = nullptr);

}  // namespace platform
