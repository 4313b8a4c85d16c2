// Where AudioPlayer's decisions go: a fixed set of channels that each play
// one clip at a time. The SDL_mixer implementation is in sdl_mixer.h; tests
// give a recording one.
#pragma once

namespace platform {

class Mixer {
public:
    virtual ~Mixer() = default;
    virtual int channels() const = 0;
    // Starts clip `clip` (an id of the game's ClipBook) from its beginning, cutting
    // off what the channel played. volume is 0 to 1.
    virtual void play(int channel, int clip, bool loop, float volume) = 0;
    virtual void setVolume(int channel, float volume) = 0;
    virtual void stop(int channel) = 0;
    // Still sounding (a clip that ended by itself is not).
    virtual bool busy(int channel) const = 0;
    // Once a frame, before the rest: work that waits on something else.
    virtual void update() {}
};

}  // namespace platform
