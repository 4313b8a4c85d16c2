// The engine fixture with the game's components, a game-services double that
// records every call, and a play scene built as JSON that tests adjust before
// loading it under the scene name the rules look at ("game", "level2", ...).
#pragma once

#include "gameplay/layers.h"

#include "engine_fixture.h"
#include "gameplay/box.h"
#include "gameplay/game_manager.h"
#include "gameplay/register.h"
#include "gameplay/sound_manger.h"
#include "level_objects/coin.h"
#include "level_objects/register.h"
#include "progress/register.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace platform

namespace enginetest {

using json = nlohmann::json;

class RecordingGameServices : public GameServices {
public:
    int signIns = 0;
    std::vector<std::pair<std::string, std::int64_t>> scores;
    std::vector<std::pair<std::string, double>> progress;

    void signIn() override { ++signIns; }
    bool signedIn() const override { return signIns > 0; }
    void reportScore(std::string_view board, std::int64_t score) override { scores.emplace_back(board, score); }
    void reportProgress(std::string_view achievement, double percent) override {
        progress.emplace_back(achievement, percent);
    }
};

// The box on a layer of its own, the walls where the scenes put them.
inline constexpr int kPlayerLayer = 3;
inline constexpr int kWallLayer = gameplay::kWallLayer;
// Screen point of the pause button (centre of the 540 x 960 screen, 400 up).
inline constexpr float kButtonX = 270, kButtonY = 80;
inline constexpr Color kStarColor{1, 0.5f, 0, 1};

inline json node(const std::string& name, json components = json::array(), json children = json::array()) {
    return {{"name", name}, {"components", std::move(components)}, {"children", std::move(children)}};
}
inline json textNode(const std::string& name) { return node(name, {{{"type", "Text"}, {"text", "?"}}}); }

// Everything a play scene's box, manager, sounds, lives and coins look for.
// Panels start visible so that hiding them shows; the box starts kinematic
// at `boxPosition`, between walls 3.6 left and right of the centre.
inline json playScene(Vec3 boxPosition = {0, 0, 0}) {
    json canvas =
        node("Canvas", {{{"type", "RectTransform"}, {"width", 540}, {"height", 960}}},
             {textNode("percent"), node("gameover"), node("gamefinished"),
              node("gametaskpanel", json::array(),
                   {node("star1", {{{"type", "Image"}}}), node("star2", {{{"type", "Image"}}}),
                    node("star3", {{{"type", "Image"}}})}),
              node("addlifepanel"), node("gamestarthint"), node("continuspanel"), textNode("addlifetitle"),
              node("countdown",
                   {{{"type", "CountDown"},
                     {"num3", "Canvas/countdown/num3"},
                     {"num2", "Canvas/countdown/num2"},
                     {"num1", "Canvas/countdown/num1"}}},
                   {node("num3"), node("num2"), node("num1")}),
              textNode("coincount"), textNode("bestscore"), textNode("timecount"),
              node("pausebutton", {{{"type", "RectTransform"}, {"x", 0}, {"y", -400}, {"width", 100}, {"height", 100}},
                                   {{"type", "Image"}},
                                   {{"type", "Button"}}})});
    for (json& child : canvas["children"])
        if (child["name"] == "countdown" || child["name"] == "continuspanel") child["active"] = false;  // revive only
    json manager = node("gamemanager", {{{"type", "GameManager"},
                                         {"Player", "playerbody"},
                                         {"sumheight", 50},
                                         {"percent", "Canvas/percent"},
                                         {"gameover", "Canvas/gameover"},
                                         {"gamefinished", "Canvas/gamefinished"},
                                         {"gametaskpanel", "Canvas/gametaskpanel"},
                                         {"addlifepanel", "Canvas/addlifepanel"},
                                         {"gamestarthint", "Canvas/gamestarthint"},
                                         {"boxdeadparticle", "boxdeadparticle"},
                                         {"starcolor", {kStarColor.r, kStarColor.g, kStarColor.b, kStarColor.a}},
                                         {"star1", "Canvas/gametaskpanel/star1"},
                                         {"star2", "Canvas/gametaskpanel/star2"},
                                         {"star3", "Canvas/gametaskpanel/star3"}}});
    json sounds = node("soundmanager", {{{"type", "AudioSource"}, {"volume", 0.5}},
                                        {{"type", "SoundManger"},
                                         {"ColliderSound", "soundmanager"},
                                         {"colliderClip", "jump"},
                                         {"deadsound", "dead"},
                                         {"deadsound2", "dead2"},
                                         {"jumpsound", "spring"},
                                         {"coinsound", "coin"}}});
    json music = node("BG music", {{{"type", "AudioSource"}, {"clip", "bg"}, {"mute", true}, {"loop", true}}});
    json particle = node("boxdeadparticle", {{{"type", "ParticleSystem"}, {"playOnAwake", false}}});
    json lives = node("LifeManager", {{{"type", "LifeManager"},
                                       {"addlifepanel", "Canvas/addlifepanel"},
                                       {"continuspanel", "Canvas/continuspanel"},
                                       {"addlifetitletext", "Canvas/addlifetitle"}}});
    json box =
        node("playerbody", {{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                            {{"type", "BoxCollider"}, {"size", {0.5, 0.5, 0.5}}},
                            {{"type", "LineRenderer"}},
                            {{"type", "Box"}, {"layermask", {kWallLayer}}, {"countdownpanel", "Canvas/countdown"}},
                            {{"type", "coinmanager"}, {"sound", "soundmanager"}, {"bestscore", "Canvas/bestscore"}}});
    box["tag"] = "Player";
    box["layer"] = kPlayerLayer;
    box["position"] = {boxPosition.x, boxPosition.y, boxPosition.z};
    auto wall = [](const std::string& name, float x) {
        json w = node(name, {{{"type", "BoxCollider"}, {"size", {0.5, 40, 1}}}});
        w["layer"] = kWallLayer;
        w["tag"] = "wall";
        w["position"] = {x, 0, 0};
        return w;
    };
    // Things the box touches only when a test queues the contact.
    auto thing = [](const std::string& name, const std::string& tag, bool trigger) {
        json t = node(name, {{{"type", "BoxCollider"}, {"isTrigger", trigger}}});
        t["tag"] = tag;
        t["position"] = {0, 30, 5};
        return t;
    };
    return {{"objects",
             {manager, sounds, music, particle, node("taphint"), node("gameoverhint"), lives, canvas, box,
              wall("left wall", -3.85f), wall("right wall", 3.85f), thing("door", "door", true),
              thing("dart", "dart", false), thing("endpoint", "terminalpoint", true)}}};
}

// A top-level object of a scene, to adjust before loading.
inline json& objectIn(json& scene, const std::string& name) {
    for (json& o : scene["objects"])
        if (o["name"] == name) return o;
    throw std::runtime_error("no object " + name + " in the scene");
}
// A component of a top-level object, by type.
inline json& componentIn(json& scene, const std::string& object, const std::string& type) {
    for (json& c : objectIn(scene, object)["components"])
        if (c["type"] == type) return c;
    throw std::runtime_error("no " + type + " on " + object);
}

// The components under test, named as the scene files name them.
class PlayFixture : public EngineFixture {
protected:
    PlayFixture() {
        gameplay::registerComponents(registry);
        level_objects::registerComponents(registry);
        progress::registerComponents(registry);
        gameServices = &services;
    }
    ~PlayFixture() override { shutdown(); }  // the engine goes before the services it was given

    // Loads `scene` under `name` and runs one frame, so every start() has run.
    void load(const std::string& name, const json& scene) {
        scenes.add(name, scene.dump());
        ASSERT_TRUE(engine().loadSceneNow(name)) << ::testing::PrintToString(errors());
        frames(1, kStep);
        ASSERT_EQ(errors(), std::vector<std::string>{});
    }

    GameObject& object(const std::string& path) {
        GameObject* o = world().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool exists(const std::string& name) { return world().find(name).get() != nullptr; }
    bool visible(const std::string& path) { return object(path).activeSelf(); }
    template <class T>
    T& get(const std::string& path) {
        T* c = object(path).getComponent<T>();
        if (!c) throw std::runtime_error("no such component on " + path);
        return *c;
    }
    gameplay::Box& box() { return get<gameplay::Box>("playerbody"); }
    gameplay::GameManager& manager() { return get<gameplay::GameManager>("gamemanager"); }
    AudioSource& sfx() { return get<AudioSource>("soundmanager"); }
    Collider& colliderOf(const std::string& path) { return get<BoxCollider>(path); }

    // The pointer goes down (at a point no interface element covers, unless
    // told) for one frame; it goes up in the next.
    void tap(float x = 270, float y = 700) {
        engine().input().queue({InputEvent::Kind::PointerDown, x, y, KeyCode::Escape});
        frames(1, kStep);
        engine().input().queue({InputEvent::Kind::PointerUp, x, y, KeyCode::Escape});
    }
    // A contact of the box, reported after the next physics step.
    void touch(const std::string& other, bool trigger) {
        queueContact(colliderOf("playerbody"), colliderOf(other), ContactEvent::Phase::Begin, trigger);
    }
    // The forces given to the box's body since a mark in physics.calls.
    std::vector<Vec3> boxForcesSince(std::size_t mark) {
        std::vector<Vec3> out;
        const BodyId body = colliderOf("playerbody").body();
        for (std::size_t i = mark; i < physics.calls.size(); ++i)
            if (physics.calls[i].op == PhysicsCall::Op::AddForce && physics.calls[i].body == body)
                out.push_back(physics.calls[i].value);
        return out;
    }
    // Scaled and real steps of the box tests: one physics step a frame.
    static constexpr double kStep = 0.02;

    RecordingGameServices services;
};

}  // namespace enginetest
