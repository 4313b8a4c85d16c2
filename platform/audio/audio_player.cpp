/*
 * Matches the mixer's channels to the world's sources by mark and sweep: update() clears every
 * record's mark, visit() marks the live sources and starts, adjusts or silences them, and records
 * left unmarked are released and dropped. A record's channel and channelOwner_ point at each
 * other, so takeChannel(), start() and release() have to keep both sides in step.
 */
#include "platform/audio/audio_player.h"

#include "platform/audio/sdl_mixer.h"
#include "platform/core/ui_components.h"
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// More sources than this that have played and still exist at once are not
// heard; the scenes have a handful.
constexpr std::size_t kMaxRecords = 256;

// NaN fails every comparison, hence the negated test. A volume of 1.5 gives 1, and -0.2 gives 0.
float audibleVolume(const AudioSource& s) {
    if (s.mute || !(s.volume > 0)) return 0;  // NaN is silence too
    return std::min(s.volume, 1.f);
}

}  // namespace

AudioPlayer::AudioPlayer(std::unique_ptr<Mixer> mixer, Log& log, ClipBook clips)
    : mixer_(std::move(mixer)), log_(log), clips_(clips) {
    // A null mixer counts as zero channels, which leaves the channel tables empty.
    const int channels = mixer_ ? mixer_->channels() : 0;
    records_.reserve(kMaxRecords);
    channelOwner_.assign(static_cast<std::size_t>(channels), ComponentId{});
    channelStarted_.assign(static_cast<std::size_t>(channels), 0);
    channelLoops_.assign(static_cast<std::size_t>(channels), false);
}

AudioPlayer AudioPlayer::withSdl(Log& log, ClipBook clips, std::unique_ptr<ClipBatch> batch) {
    return AudioPlayer(openSdlMixer(log, clips, "", "", std::move(batch)), log, clips);
}

void AudioPlayer::update(const World& world) {
    if (!mixer_) return;
    mixer_->update();
    for (Record& r : records_) r.seen = false;
    world.forEachActiveObject([&](const GameObject& o) {
        for (const auto& c : o.components())
            if (const auto* source = dynamic_cast<const AudioSource*>(c.get()); source && source->isLive())
                visit(*source);
    });
    // The last record fills the gap, so i stays put to check it too: with A, B, C and A unseen, C
    // moves to slot 0 and is looked at next. release() comes first because the channel number is
    // lost with the record.
    for (std::size_t i = 0; i < records_.size();) {
        if (records_[i].seen) {
            ++i;
            continue;
        }
        release(records_[i]);
        records_[i] = records_.back();
        records_.pop_back();
    }
}

AudioPlayer::Record* AudioPlayer::recordOf(ComponentId id) {
    for (Record& r : records_)
        if (r.source == id) return &r;
    return nullptr;
}

// Compares the source's play count with the one last noted, so a count that went from 2 to 5
// between frames starts the clip once.
void AudioPlayer::visit(const AudioSource& source) {
    Record* record = recordOf(source.id());
    if (!record) {
        if (source.plays() == 0) return;  // nothing to hear yet
        if (records_.size() == kMaxRecords) {
            if (!tableFullReported_) log_.error("audio: too many sound sources at once; the newest are not heard");
            // No record is made, so the source is tried again each frame and starts once there is
            // room, if it is still playing.
            tableFullReported_ = true;
            return;
        }
        records_.push_back({source.id(), 0, -1, 0, false});
        record = &records_.back();
    }
    record->seen = true;
    const float volume = audibleVolume(source);
    if (source.plays() > record->plays) {
        // Noted even if the source has already stopped, so that a play missed between frames is
        // not started later.
        record->plays = source.plays();
        if (source.isPlaying()) {
            start(*record, source, volume);
            return;
        }
    }
    // A source that lost its channel stays silent, even if another falls free, until its play
    // count rises again.
    if (record->channel < 0) return;
    if (!source.isPlaying()) {
        release(*record);
        return;
    }
    if (volume != record->volume) {
        mixer_->setVolume(record->channel, volume);
        record->volume = volume;
    }
}

// Gives the channel with the lowest rank, the earliest started on a tie, or -1 if there are none.
// With a busy loop started 1st and busy one-shots started 5th and 3rd, the ranks are 3, 2, 2 and
// the one started 3rd is taken.
int AudioPlayer::takeChannel() {
    const int count = static_cast<int>(channelOwner_.size());
    int best = -1;
    // A free channel, else one whose clip has ended, else the oldest one-shot,
    // else the oldest of all: music is the last thing to cut.
    auto rank = [&](int c) {
        const auto i = static_cast<std::size_t>(c);
        if (!channelOwner_[i].valid()) return 0;
        if (!mixer_->busy(c)) return 1;
        return channelLoops_[i] ? 3 : 2;
    };
    for (int c = 0; c < count; ++c) {
        if (best < 0 || rank(c) < rank(best) ||
            (rank(c) == rank(best) &&
             channelStarted_[static_cast<std::size_t>(c)] < channelStarted_[static_cast<std::size_t>(best)]))
            best = c;
        if (rank(best) == 0) break;
    }
    if (best < 0) return -1;
    // The loser must forget the channel, or its later release() would stop the new owner's clip.
    const ComponentId previous = channelOwner_[static_cast<std::size_t>(best)];
    if (previous.valid())
        if (Record* r = recordOf(previous)) r->channel = -1;
    return best;
}

void AudioPlayer::start(Record& record, const AudioSource& source, float volume) {
    // A restart reuses the channel the source already holds.
    if (record.channel < 0) record.channel = takeChannel();
    if (record.channel < 0) return;
    const auto c = static_cast<std::size_t>(record.channel);
    channelOwner_[c] = source.id();
    // A running count rather than a clock, so no two starts tie.
    channelStarted_[c] = ++starts_;
    channelLoops_[c] = source.loop;
    record.volume = volume;
    const int clip = clips_.index(source.clip);
    if (clip < 0) {
        // What the channel played is cut, as a new clip would cut it.
        mixer_->stop(record.channel);
        if (std::find(unknownClips_.begin(), unknownClips_.end(), source.clip) == unknownClips_.end()) {
            unknownClips_.push_back(source.clip);
            log_.error("audio: no clip named \"" + source.clip + "\"");
        }
        return;
    }
    mixer_->play(record.channel, clip, source.loop, volume);
}

// Only the channel is given up; the record keeps its play count, so the same play is not started
// twice.
void AudioPlayer::release(Record& record) {
    if (record.channel < 0) return;
    mixer_->stop(record.channel);
    channelOwner_[static_cast<std::size_t>(record.channel)] = ComponentId{};
    record.channel = -1;
}

}  // namespace platform
