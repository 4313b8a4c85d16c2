// Sound for the world's AudioSource components, decided once a frame (after
// Engine::frame) and carried out by a Mixer.
//
// Each source that plays gets a channel of its own. A source whose plays()
// count went up since the last look starts its clip from the beginning
// (looping if `loop`), at volume x (mute ? 0 : 1); while it plays it follows
// its volume and mute; a source that is gone (destroyed, disabled, left
// behind by a scene change) or stopped is silenced. Sources on objects that
// survive scene changes ("BG music") are simply still there after the change,
// so their sound goes on untouched.
//
// Without a mixer (no audio device) the player does nothing. The tables are
// sized up front: steady play allocates nothing.
#pragma once

#include "platform/audio/clip_batch.h"
#include "platform/audio/clip_synth.h"
#include "platform/audio/mixer.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class World;
class AudioSource;

class AudioPlayer {
public:
    // mixer may be null: silence. Sources name their clips in `clips`.
    AudioPlayer(std::unique_ptr<Mixer> mixer, Log& log, ClipBook clips);
    // The SDL_mixer output of `clips`, or silence (one log line) when there is
    // no device; `batch` is those clips being made (none: a batch starts now).
    static AudioPlayer withSdl(Log& log, ClipBook clips, std::unique_ptr<ClipBatch> batch = nullptr);

    // Looks at every live AudioSource of the world; call once a frame.
    void update(const World& world);

    bool silent() const { return mixer_ == nullptr; }

private:
    // What the player knows of one source that has played.
    struct Record {
        ComponentId source{};
        int plays = 0;
        int channel = -1;  // -1: none (never started, or its channel went to another source)
        float volume = 0;  // as last given to the mixer
        bool seen = false;
    };

    void visit(const AudioSource& source);
    Record* recordOf(ComponentId id);
    int takeChannel();
    void start(Record& record, const AudioSource& source, float volume);
    void release(Record& record);

    std::unique_ptr<Mixer> mixer_;
    Log& log_;
    ClipBook clips_;
    std::vector<Record> records_;
    std::vector<ComponentId> channelOwner_;      // per channel
    std::vector<std::uint64_t> channelStarted_;  // per channel: when it was last started
    std::vector<bool> channelLoops_;
    std::uint64_t starts_ = 0;
    std::vector<std::string> unknownClips_;  // reported once each
    bool tableFullReported_ = false;
};

}  // namespace platform
