// The game's sounds: short effects and a looping tune, made from voices at
// start-up (platform/audio/clip_synth.h). The scenes name them in their
// audio sources; the window hands the book to the audio output.
#pragma once

#include "platform/audio/clip_synth.h"

namespace app {

platform::ClipBook gameClips();

}  // namespace app
