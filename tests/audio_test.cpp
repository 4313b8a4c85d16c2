// Sound: the synthesised clips, the AudioPlayer's decisions through a
// recording mixer, the SDL_mixer output on SDL's dummy driver, and the button
// click sound.
#include "app/game_clips.h"
#include "frontend/register.h"
#include "gameplay/button_click_sound.h"
#include "gameplay/register.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/clip_batch.h"
#include "platform/audio/clip_synth.h"
#include "platform/audio/sdl_mixer.h"

#include "support/engine_fixture.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace enginetest {
namespace {

const ClipBook kClips = app::gameClips();

using json = nlohmann::json;

// --- the clips ------------------------------------------------------------------

json readScene(const std::filesystem::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

std::vector<std::filesystem::path> sceneFiles() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(VELNOR_SCENE_DIR))
        if (e.path().extension() == ".json" && e.path().filename() != "index.json") out.push_back(e.path());
    return out;
}

// The clip names that scene data hands to audio sources: the sources' own
// clips, the sound manager's five and the click sound's (its default when unset).
void collectClips(const json& objects, std::set<std::string>& out) {
    for (const json& o : objects) {
        for (const json& c : o.value("components", json::array())) {
            const std::string type = c.value("type", "");
            if (type == "AudioSource" && c.contains("clip")) out.insert(c["clip"].get<std::string>());
            if (type == "SoundManger")
                for (const char* field : {"colliderClip", "deadsound", "deadsound2", "jumpsound", "coinsound"})
                    if (c.contains(field)) out.insert(c[field].get<std::string>());
            if (type == "ButtonClickSound") out.insert(c.value("clip", gameplay::ButtonClickSound{}.clip));
        }
        collectClips(o.value("children", json::array()), out);
        collectClips(o.value("templates", json::array()), out);
    }
}

struct Loudness {
    double rms = 0;
    int peak = 0;
};

Loudness loudness(const std::vector<std::int16_t>& pcm) {
    Loudness l;
    double sum = 0;
    for (const std::int16_t s : pcm) {
        sum += double(s) * s;
        l.peak = std::max(l.peak, std::abs(int(s)));
    }
    l.rms = pcm.empty() ? 0 : std::sqrt(sum / double(pcm.size()));
    return l;
}

TEST(ClipSynth, EveryClipTheScenesNameIsAudible) {
    std::set<std::string> used;
    for (const auto& file : sceneFiles()) {
        const json scene = readScene(file);
        collectClips(scene.value("objects", json::array()), used);
        collectClips(scene.value("templates", json::array()), used);
    }
    // The walk itself must have found the scenes' sounds.
    for (const char* expected : {"music", "click", "jump", "hit", "fall", "bounce", "coin"})
        EXPECT_TRUE(used.count(expected)) << expected << " not found in the scenes";
    for (const std::string& name : used) {
        SCOPED_TRACE(name);
        EXPECT_GE(kClips.index(name), 0);
        const auto pcm = kClips.make(name);
        ASSERT_GT(pcm.size(), std::size_t(kClipSampleRate / 100));  // at least 10 ms
        const Loudness l = loudness(pcm);
        EXPECT_GT(l.peak, 8000);
        EXPECT_GT(l.rms, 800);
    }
}

TEST(ClipSynth, EveryNamedClipIsAudibleDeterministicAndItsOwn) {
    std::vector<std::vector<std::int16_t>> clips;
    for (int id = 0; id < kClips.size(); ++id) {
        const std::string_view name = kClips.name(id);
        SCOPED_TRACE(std::string(name));
        auto pcm = kClips.make(name);
        const Loudness l = loudness(pcm);
        EXPECT_GT(l.peak, 8000);
        EXPECT_GT(l.rms, 800);
        EXPECT_LT(pcm.size(), std::size_t(kClipSampleRate * 12));  // short effects, a tune of a few seconds
        EXPECT_EQ(kClips.make(name), pcm) << "the same name must give the same samples";
        for (const auto& other : clips) EXPECT_NE(other, pcm) << "two names give the same clip";
        clips.push_back(std::move(pcm));
    }
    EXPECT_TRUE(kClips.make("no such clip").empty());
    EXPECT_EQ(kClips.index("no such clip"), -1);
    EXPECT_EQ(kClips.index(""), -1);
    EXPECT_EQ(kClips.name(kClips.size()), "");
    EXPECT_EQ(kClips.name(-1), "");
}

// The batch made off the caller's thread holds what synthesising each clip
// in turn gives, in clip id order; it is taken once.
TEST(ClipBatch, HoldsEveryClipAsAWavInIdOrderOnce) {
    ClipBatch batch(kClips);
    for (int i = 0; i < 500 && !batch.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(batch.ready()) << "five seconds and the worker has not finished";
    const auto wavs = batch.take();
    ASSERT_EQ(wavs.size(), static_cast<std::size_t>(kClips.size()));
    for (int i = 0; i < kClips.size(); ++i)
        EXPECT_EQ(wavs[static_cast<std::size_t>(i)], toWav(kClips.make(kClips.name(i)))) << kClips.name(i);
    EXPECT_TRUE(batch.take().empty());
    // Taken at once, before the worker is done: take() waits for it.
    ClipBatch early(kClips);
    EXPECT_EQ(early.take().size(), static_cast<std::size_t>(kClips.size()));
}

TEST(ClipSynth, TheTuneLoopsWithoutASeam) {
    const auto pcm = kClips.make("music");
    ASSERT_GT(pcm.size(), std::size_t(kClipSampleRate * 2));
    int largestStep = 0;
    for (std::size_t i = 1; i < pcm.size(); ++i) largestStep = std::max(largestStep, std::abs(pcm[i] - pcm[i - 1]));
    // Jumping from the last sample back to the first is no bigger a step than
    // the tune makes anywhere inside itself.
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), largestStep);
}

TEST(ClipSynth, WavHeaderDescribesSixteenBitMono) {
    const std::vector<std::int16_t> pcm = {0, 1000, -1000, 32767};
    const auto wav = toWav(pcm, 22050);
    ASSERT_EQ(wav.size(), 44u + 8u);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 | std::uint32_t(wav[at + 2]) << 16 |
               std::uint32_t(wav[at + 3]) << 24;
    };
    auto u16 = [&](std::size_t at) { return std::uint16_t(wav[at] | wav[at + 1] << 8); };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 44u + 8u - 8u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 44100u);  // bytes per second
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(40), 8u);
    EXPECT_EQ(std::int16_t(u16(46)), 1000);
    EXPECT_EQ(std::int16_t(u16(48)), -1000);
}

// --- the player's decisions ---------------------------------------------------------

// Records what the player asks; a channel is busy from play until stop or
// until the test lets its clip end.
class RecordingMixer : public Mixer {
public:
    RecordingMixer(std::vector<std::string>& calls, int channels) : calls_(calls), busy_(std::size_t(channels)) {}
    int channels() const override { return int(busy_.size()); }
    void play(int channel, int clip, bool loop, float volume) override {
        calls_.push_back("play " + std::to_string(channel) + " " + std::string(kClips.name(clip)) +
                         (loop ? " loop " : " once ") + volume2(volume));
        busy_[std::size_t(channel)] = true;
    }
    void setVolume(int channel, float volume) override {
        calls_.push_back("volume " + std::to_string(channel) + " " + volume2(volume));
    }
    void stop(int channel) override {
        calls_.push_back("stop " + std::to_string(channel));
        busy_[std::size_t(channel)] = false;
    }
    bool busy(int channel) const override { return busy_[std::size_t(channel)]; }
    void end(int channel) { busy_[std::size_t(channel)] = false; }

private:
    static std::string volume2(float v) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", double(v));
        return text;
    }
    std::vector<std::string>& calls_;
    std::vector<bool> busy_;
};

// Goes to another scene at the end of the frame, as the scene buttons do.
class SceneSwitch : public Component {
public:
    std::string target;
    void go() { engine().loadScene(target); }
    template <class V>
    void fields(V& v) {
        v("target", target);
    }
    template <class V>
    void methods(V& v) {
        v("go", &SceneSwitch::go);
    }
};

class Player : public EngineFixture {
protected:
    Player() {
        gameplay::registerComponents(registry);
        frontend::registerComponents(registry);
        registry.add<SceneSwitch>("SceneSwitch");
        auto owned = std::make_unique<RecordingMixer>(calls, kChannels);
        mixer = owned.get();
        player = std::make_unique<AudioPlayer>(std::move(owned), log, kClips);
    }
    ~Player() override { shutdown(); }

    // One frame as the window runs it: the engine, then the player.
    std::vector<std::string> frame() {
        calls.clear();
        engine().frame(kFrame60);
        player->update(world());
        return calls;
    }
    AudioSource& sourceOn(const std::string& name, const std::string& clip, bool loop = false) {
        GameObject& o = world().createObject(name);
        auto& s = world().addComponent<AudioSource>(o);
        s.clip = clip;
        s.loop = loop;
        return s;
    }
    void load(const std::string& name, const std::string& text) {
        scenes.add(name, text);
        ASSERT_TRUE(engine().loadSceneNow(name)) << ::testing::PrintToString(errors());
    }

    static constexpr int kChannels = 3;
    using Calls = std::vector<std::string>;
    Calls calls;
    RecordingMixer* mixer = nullptr;
    std::unique_ptr<AudioPlayer> player;
};

TEST_F(Player, RestartsOnEveryPlayAndFollowsVolumeAndMute) {
    AudioSource& s = sourceOn("sfx", "jump");
    EXPECT_EQ(frame(), Calls{});  // never played: nothing to hear
    s.volume = 0.7f;
    s.play();
    EXPECT_EQ(frame(), Calls{"play 0 jump once 0.70"});
    EXPECT_EQ(frame(), Calls{});  // nothing changed, nothing asked
    s.volume = 0.5f;
    EXPECT_EQ(frame(), Calls{"volume 0 0.50"});
    s.mute = true;
    EXPECT_EQ(frame(), Calls{"volume 0 0.00"});
    s.volume = 0.9f;  // muted: still silent, no new call
    EXPECT_EQ(frame(), Calls{});
    s.mute = false;
    EXPECT_EQ(frame(), Calls{"volume 0 0.90"});
    s.play();
    s.clip = "coin";  // a new clip on the same source, on the same channel, from the start
    s.play();         // two plays in one frame: one start
    EXPECT_EQ(frame(), Calls{"play 0 coin once 0.90"});
    s.volume = 3;  // beyond full: full
    EXPECT_EQ(frame(), Calls{"volume 0 1.00"});
    s.mute = true;
    s.play();  // a start while muted starts silent
    EXPECT_EQ(frame(), Calls{"play 0 coin once 0.00"});
}

TEST_F(Player, EverySourceHasItsOwnChannel) {
    AudioSource& a = sourceOn("a", "jump");
    AudioSource& b = sourceOn("b", "music", true);
    a.play();
    b.play();
    EXPECT_EQ(frame(), (Calls{"play 0 jump once 1.00", "play 1 music loop 1.00"}));
    a.play();  // restarting one leaves the other alone
    EXPECT_EQ(frame(), Calls{"play 0 jump once 1.00"});
    b.volume = 0.25f;
    EXPECT_EQ(frame(), Calls{"volume 1 0.25"});
}

struct GoneCase {
    const char* name;
    std::function<void(AudioSource&)> remove;
};

TEST_F(Player, ASourceThatGoesAwayOrStopsIsSilenced) {
    const GoneCase cases[] = {
        {"destroyed", [this](AudioSource& s) { engine().destroy(s.gameObject()); }},
        {"component destroyed", [this](AudioSource& s) { world().destroy(s); }},
        {"object deactivated", [](AudioSource& s) { s.gameObject().setActive(false); }},
        {"component disabled", [](AudioSource& s) { s.setEnabled(false); }},
        {"stopped", [](AudioSource& s) { s.stop(); }},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource& s = sourceOn(std::string("sfx ") + c.name, "fall");
        s.play();
        ASSERT_EQ(frame().size(), 1u);
        c.remove(s);
        EXPECT_EQ(frame(), Calls{"stop 0"});
        EXPECT_EQ(frame(), Calls{});  // once
    }
}

TEST_F(Player, ASceneChangeSilencesTheOldSceneButTheMusicPlaysOn) {
    // Both scenes carry "BG music"; the second scene's copy removes itself.
    const std::string music = R"({"name": "BG music", "components": [{"type": "AudioSources"},
        {"type": "AudioSource", "clip": "music", "loop": true, "playOnAwake": true, "volume": 0.6}]})";
    load("first",
         R"({"objects": [)" + music + R"(, {"name": "sfx", "components": [{"type": "AudioSource", "clip": "hit"}]}]})");
    EXPECT_EQ(frame(), Calls{"play 0 music loop 0.60"});
    world().find("sfx")->getComponent<AudioSource>()->play();
    EXPECT_EQ(frame(), Calls{"play 1 hit once 1.00"});

    scenes.add("second", R"({"objects": [)" + music + "]}");
    engine().loadScene("second");
    EXPECT_EQ(frame(), Calls{"stop 1"});  // the effect of the old scene ends; the music is not touched
    EXPECT_EQ(engine().sceneName(), "second");
    EXPECT_EQ(frame(), Calls{});

    // The surviving music still follows its volume and mute.
    AudioSource& bg = *world().find("BG music")->getComponent<AudioSource>();
    EXPECT_EQ(bg.plays(), 1);
    bg.volume = 0.2f;
    EXPECT_EQ(frame(), Calls{"volume 0 0.20"});
    bg.mute = true;
    EXPECT_EQ(frame(), Calls{"volume 0 0.00"});
}

TEST_F(Player, AnUnknownClipIsSilenceAndOneErrorLine) {
    AudioSource& s = sourceOn("sfx", "jump");
    s.play();
    frame();
    s.clip = "trumpet";
    s.play();
    EXPECT_EQ(frame(), Calls{"stop 0"});  // what the channel played is cut, nothing new starts
    s.play();
    frame();
    sourceOn("other", "trumpet").play();
    frame();
    EXPECT_EQ(errors(), std::vector<std::string>{"audio: no clip named \"trumpet\""});
    s.clip = "coin";
    s.play();
    EXPECT_EQ(frame(), Calls{"play 0 coin once 1.00"});
}

TEST_F(Player, WhenEveryChannelIsTakenAnEndedOneGoesFirstAndTheMusicLast) {
    AudioSource& music = sourceOn("music", "music", true);
    AudioSource& a = sourceOn("a", "jump");
    AudioSource& b = sourceOn("b", "hit");
    music.play();
    frame();
    a.play();
    frame();
    b.play();
    EXPECT_EQ(frame(), Calls{"play 2 hit once 1.00"});

    AudioSource& c = sourceOn("c", "coin");
    c.play();  // all busy: the oldest effect (a) is cut, never the music
    EXPECT_EQ(frame(), Calls{"play 1 coin once 1.00"});

    mixer->end(2);  // b's clip ended by itself
    AudioSource& d = sourceOn("d", "dart");
    d.play();
    EXPECT_EQ(frame(), Calls{"play 2 dart once 1.00"});

    // a lost its channel; changing its volume asks nothing, but a new play starts it again.
    a.volume = 0.5f;
    EXPECT_EQ(frame(), Calls{});
    a.play();
    EXPECT_EQ(frame(), Calls{"play 1 jump once 0.50"});  // c (older than d) is cut
}

TEST_F(Player, AClickIsHeardEvenWhenTheButtonChangesTheSceneAtOnce) {
    const std::string button = R"({"name": "go", "components": [
        {"type": "RectTransform", "width": 100, "height": 100},
        {"type": "Button", "onClick": [{"target": "go", "method": "PlayClick"}, {"target": "go", "method": "go"}]},
        {"type": "ButtonClickSound", "volume": 0.5},
        {"type": "SceneSwitch", "target": "other"}]})";
    load("menu", R"({"objects": [)" + button + "]}");
    scenes.add("other", R"({"objects": [)" + button + "]}");
    frame();
    ASSERT_TRUE(world().find("go")->getComponent<Button>()->click());
    EXPECT_EQ(frame(), Calls{"play 0 click once 0.50"});
    EXPECT_EQ(engine().sceneName(), "other");
    ASSERT_TRUE(world().find("go")->getComponent<Button>()->click());
    EXPECT_EQ(frame(), Calls{"play 0 click once 0.50"});  // one shared source, on through the change
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// --- the scenes' buttons ---------------------------------------------------------

void checkButtons(const json& objects, const std::string& prefix, const std::string& file, int& buttons) {
    for (const json& o : objects) {
        const std::string path = prefix + o.value("name", "");
        bool hasButton = false, hasSound = false;
        for (const json& c : o.value("components", json::array())) {
            if (c.value("type", "") == "ButtonClickSound") hasSound = true;
            if (c.value("type", "") != "Button") continue;
            hasButton = true;
            ++buttons;
            const json onClick = c.value("onClick", json::array());
            ASSERT_FALSE(onClick.empty()) << file << ": " << path;
            EXPECT_EQ(onClick[0].value("target", ""), path) << file;
            EXPECT_EQ(onClick[0].value("method", ""), "PlayClick") << file << ": " << path;
        }
        EXPECT_EQ(hasSound, hasButton) << file << ": " << path;
        checkButtons(o.value("children", json::array()), path + "/", file, buttons);
    }
}

TEST(ShippedSceneButtons, EveryButtonClicksFirst) {
    int buttons = 0;
    for (const auto& file : sceneFiles()) {
        if (file.filename() == "sandbox.json") continue;  // hand-made test bed, no generator
        checkButtons(readScene(file).value("objects", json::array()), "", file.filename().string(), buttons);
    }
    EXPECT_GT(buttons, 20);
}

// --- SDL_mixer ------------------------------------------------------------------

TEST(SdlMixer, WithoutADeviceTheGameIsSilentAfterOneLine) {
    MemoryLog log;
    EXPECT_EQ(openSdlMixer(log, kClips, "no-such-audio-driver"), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].text.find("silently"), std::string::npos) << log.entries[0].text;
    AudioPlayer player(nullptr, log, kClips);
    EXPECT_TRUE(player.silent());
}

// SDL_mixer is loaded when audio opens; a system without it plays silently.
TEST(SdlMixer, WithoutTheLibraryTheGameIsSilentAfterOneLine) {
    MemoryLog log;
    EXPECT_EQ(openSdlMixer(log, kClips, "dummy", "libno-such-mixer.so.0"), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text.rfind("audio: SDL_mixer cannot be loaded (", 0), 0u) << log.entries[0].text;
    EXPECT_NE(log.entries[0].text.find("silently"), std::string::npos);
    EXPECT_FALSE(log.entries[0].isError);
}

TEST(SdlMixer, PlaysLoopsAndStopsOnTheDummyDriver) {
    MemoryLog log;
    auto mixer = openSdlMixer(log, kClips, "dummy");
    ASSERT_NE(mixer, nullptr) << (log.entries.empty() ? "" : log.entries[0].text);
    EXPECT_TRUE(log.entries.empty()) << log.entries[0].text;  // every clip loaded
    ASSERT_EQ(mixer->channels(), kAudioChannels);
    mixer->play(0, kClips.index("music"), true, 0.5f);
    mixer->play(1, kClips.index("click"), false, 1.f);
    EXPECT_TRUE(mixer->busy(0));
    EXPECT_TRUE(mixer->busy(1));
    // The dummy driver consumes sound in real time: the 40 ms click ends, the loop goes on.
    bool clickEnded = false;
    for (int i = 0; i < 100 && !clickEnded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clickEnded = !mixer->busy(1);
    }
    EXPECT_TRUE(clickEnded);
    EXPECT_TRUE(mixer->busy(0));
    mixer->stop(0);
    EXPECT_FALSE(mixer->busy(0));
}

}  // namespace
}  // namespace enginetest
