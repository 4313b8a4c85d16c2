#include "platform/audio/sdl_mixer.h"

#include "platform/audio/clip_synth.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

int mixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::lround(std::min(volume, 1.f) * MIX_MAX_VOLUME));
}

class SdlMixer : public Mixer {
public:
    explicit SdlMixer(std::vector<Mix_Chunk*> chunks) : chunks_(std::move(chunks)) {}
    ~SdlMixer() override {
        // The window run may already have shut SDL down; the chunks are ours either way.
        const bool open = SDL_WasInit(SDL_INIT_AUDIO) != 0;
        if (open) Mix_HaltChannel(-1);
        for (Mix_Chunk* c : chunks_) Mix_FreeChunk(c);
        if (open) {
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    SdlMixer(const SdlMixer&) = delete;
    SdlMixer& operator=(const SdlMixer&) = delete;

    int channels() const override { return kAudioChannels; }
    void play(int channel, int clip, bool loop, float volume) override {
        if (clip < 0 || clip >= static_cast<int>(chunks_.size()) || !chunks_[static_cast<std::size_t>(clip)]) {
            Mix_HaltChannel(channel);
            return;
        }
        Mix_Volume(channel, mixVolume(volume));
        Mix_PlayChannel(channel, chunks_[static_cast<std::size_t>(clip)], loop ? -1 : 0);
    }
    void setVolume(int channel, float volume) override { Mix_Volume(channel, mixVolume(volume)); }
    void stop(int channel) override { Mix_HaltChannel(channel); }
    bool busy(int channel) const override { return Mix_Playing(channel) != 0; }

private:
    std::vector<Mix_Chunk*> chunks_;
};

}  // namespace

std::unique_ptr<Mixer> openSdlMixer(Log& log, const std::string& driver) {
    if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.debug(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silently");
        return nullptr;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log.debug(std::string("audio: no sound device (") + Mix_GetError() + "); the game runs silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kAudioChannels);
    std::vector<Mix_Chunk*> chunks;
    for (const std::string_view name : clipNames()) {
        // A WAV in memory, so SDL_mixer converts it to whatever the device took.
        const std::vector<std::uint8_t> wav = toWav(synthesizeClip(name));
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
        if (!chunk) log.error("audio: clip \"" + std::string(name) + "\" cannot be loaded: " + Mix_GetError());
        chunks.push_back(chunk);
    }
    return std::make_unique<SdlMixer>(std::move(chunks));
}

}  // namespace platform
