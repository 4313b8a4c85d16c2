#include "platform/audio/sdl_mixer.h"

#include "platform/audio/clip_batch.h"
#include "platform/audio/clip_synth.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// SDL_mixer's functions the game uses. Outside the browser SDL_mixer is
// loaded when a window first opens audio, not linked: with the codec
// libraries it pulls in it would be a third of the libraries every headless
// run and tool loads at start-up, for nothing.
struct MixApi {
    int (*OpenAudio)(int, Uint16, int, int) = nullptr;
    void (*CloseAudio)() = nullptr;
    int (*AllocateChannels)(int) = nullptr;
    Mix_Chunk* (*LoadWAV_RW)(SDL_RWops*, int) = nullptr;
    void (*FreeChunk)(Mix_Chunk*) = nullptr;
    int (*PlayChannelTimed)(int, Mix_Chunk*, int, int) = nullptr;
    int (*HaltChannel)(int) = nullptr;
    int (*Volume)(int, int) = nullptr;
    int (*Playing)(int) = nullptr;
};

#if defined(__EMSCRIPTEN__)
bool loadMixApi(MixApi& api, const std::string&, std::string&) {
    api = {Mix_OpenAudio,        Mix_CloseAudio,  Mix_AllocateChannels, Mix_LoadWAV_RW, Mix_FreeChunk,
           Mix_PlayChannelTimed, Mix_HaltChannel, Mix_Volume,           Mix_Playing};
    return true;
}
#else
template <class F>
bool bind(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(SDL_LoadFunction(library, name));
    return out != nullptr;
}

bool loadMixApi(MixApi& api, const std::string& library, std::string& error) {
    static void* loaded = nullptr;  // kept to the end of the process, as a linked library would be
    void* handle = nullptr;
    if (library.empty()) {
        if (!loaded)
            for (const char* name :
                 {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so", "libSDL2_mixer-2.0.0.dylib", "SDL2_mixer.dll"})
                if ((loaded = SDL_LoadObject(name))) break;
        handle = loaded;
    } else {
        handle = SDL_LoadObject(library.c_str());
    }
    if (!handle) {
        error = SDL_GetError();
        return false;
    }
    const bool ok = bind(handle, "Mix_OpenAudio", api.OpenAudio) && bind(handle, "Mix_CloseAudio", api.CloseAudio) &&
                    bind(handle, "Mix_AllocateChannels", api.AllocateChannels) &&
                    bind(handle, "Mix_LoadWAV_RW", api.LoadWAV_RW) && bind(handle, "Mix_FreeChunk", api.FreeChunk) &&
                    bind(handle, "Mix_PlayChannelTimed", api.PlayChannelTimed) &&
                    bind(handle, "Mix_HaltChannel", api.HaltChannel) && bind(handle, "Mix_Volume", api.Volume) &&
                    bind(handle, "Mix_Playing", api.Playing);
    if (!ok) error = SDL_GetError();
    return ok;
}
#endif

int mixVolume(float volume) {
    if (!(volume > 0)) return 0;
    return static_cast<int>(std::lround(std::min(volume, 1.f) * MIX_MAX_VOLUME));
}

// Until the clips are made, what a channel was told to play waits, and the
// channel counts as busy: the tune that starts with the first scene comes a
// moment late rather than never.
class SdlMixer : public Mixer {
public:
    SdlMixer(const MixApi& api, ClipBook book, std::unique_ptr<ClipBatch> clips, Log& log)
        : mix_(api), book_(book), clips_(std::move(clips)), log_(log), waiting_(kAudioChannels) {}
    ~SdlMixer() override {
        // The window run may already have shut SDL down; the chunks are ours either way.
        const bool open = SDL_WasInit(SDL_INIT_AUDIO) != 0;
        if (open) mix_.HaltChannel(-1);
        for (Mix_Chunk* c : chunks_) mix_.FreeChunk(c);
        if (open) {
            mix_.CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    SdlMixer(const SdlMixer&) = delete;
    SdlMixer& operator=(const SdlMixer&) = delete;

    int channels() const override { return kAudioChannels; }
    void play(int channel, int clip, bool loop, float volume) override {
        if (!loaded()) {
            waiting_[static_cast<std::size_t>(channel)] = {true, clip, loop, volume};
            return;
        }
        start(channel, clip, loop, volume);
    }
    void setVolume(int channel, float volume) override {
        if (Waiting& w = waiting_[static_cast<std::size_t>(channel)]; w.active) w.volume = volume;
        else mix_.Volume(channel, mixVolume(volume));
    }
    void stop(int channel) override {
        waiting_[static_cast<std::size_t>(channel)].active = false;
        mix_.HaltChannel(channel);
    }
    bool busy(int channel) const override {
        // Asking loads too: a caller that only asks must still hear the clip start and end.
        if (!loaded() && waiting_[static_cast<std::size_t>(channel)].active) return true;
        return mix_.Playing(channel) != 0;
    }
    void update() override { loaded(); }

private:
    struct Waiting {
        bool active = false;
        int clip = -1;
        bool loop = false;
        float volume = 0;
    };

    // Loads the clips once they are made, and starts what waited for them.
    bool loaded() const {
        if (!clips_) return true;
        if (!clips_->ready()) return false;
        const auto wavs = clips_->take();
        clips_.reset();
        for (std::size_t i = 0; i < wavs.size(); ++i) {
            // A WAV in memory, so SDL_mixer converts it to whatever the device took.
            Mix_Chunk* chunk = mix_.LoadWAV_RW(SDL_RWFromConstMem(wavs[i].data(), static_cast<int>(wavs[i].size())), 1);
            if (!chunk)
                log_.error("audio: clip \"" + std::string(book_.name(static_cast<int>(i))) +
                           "\" cannot be loaded: " + SDL_GetError());
            chunks_.push_back(chunk);
        }
        for (std::size_t c = 0; c < waiting_.size(); ++c)
            if (Waiting& w = waiting_[c]; w.active) {
                w.active = false;
                start(static_cast<int>(c), w.clip, w.loop, w.volume);
            }
        return true;
    }
    void start(int channel, int clip, bool loop, float volume) const {
        if (clip < 0 || clip >= static_cast<int>(chunks_.size()) || !chunks_[static_cast<std::size_t>(clip)]) {
            mix_.HaltChannel(channel);
            return;
        }
        mix_.Volume(channel, mixVolume(volume));
        mix_.PlayChannelTimed(channel, chunks_[static_cast<std::size_t>(clip)], loop ? -1 : 0, -1);
    }

    MixApi mix_;
    ClipBook book_;
    // Loading is a detail of every call, busy() included.
    mutable std::unique_ptr<ClipBatch> clips_;  // none once loaded
    Log& log_;
    mutable std::vector<Mix_Chunk*> chunks_;
    mutable std::vector<Waiting> waiting_;  // per channel
};

}  // namespace

std::unique_ptr<Mixer> openSdlMixer(Log& log, const ClipBook& clips, const std::string& driver,
                                    const std::string& library, std::unique_ptr<ClipBatch> batch) {
    MixApi mix;
    std::string error;
    if (!loadMixApi(mix, library, error)) {
        log.debug("audio: SDL_mixer cannot be loaded (" + error + "); the game runs silently");
        return nullptr;
    }
    if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log.debug(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silently");
        return nullptr;
    }
    if (mix.OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        log.debug(std::string("audio: no sound device (") + SDL_GetError() + "); the game runs silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix.AllocateChannels(kAudioChannels);
    if (!batch) batch = std::make_unique<ClipBatch>(clips);
    return std::make_unique<SdlMixer>(mix, clips, std::move(batch), log);
}

}  // namespace platform
