/*
 * Takes darts from the scene's pool, flies them and gives them back. spawn places a dart at its
 * own position; onEnable() in dartmove stamps the time, start() picks the side on the first
 * flight, and update() moves the dart until its time is up. A dart that hits the player box goes
 * back sooner through dratmanager, which counts the hit, refreshes the label and the store, and
 * calls the box's playerdead() when no hits are left.
 */
#include "level_objects/darts.h"

#include "gameplay/box.h"
#include "gameplay/number_text.h"
#include "platform/core/engine.h"
#include "platform/core/require.h"
#include "progress/stored_keys.h"

namespace level_objects {

namespace {

float gameSeconds(platform::Engine& engine) { return static_cast<float>(engine.time().time); }

platform::ObjectPool& scenePool(const platform::World& world) {
    if (platform::ObjectPool* pool = platform::ObjectPool::in(world)) return *pool;
    platform::throwSceneError("the scene has no live ObjectPool");
}

}  // namespace

void spawn::start() { pool = platform::ObjectPool::in(world()); }

void spawn::update() {
    timepadding += engine().time().deltaTime;
    // At exactly 4.0 s nothing is launched; at 4.01 s a dart is due and the counter restarts at 0,
    // not 0.01.
    if (timepadding <= kInterval) return;
    timepadding = 0;
    pool->take(kDartItem, transform().position(), platform::Quat{});
}

void dartmove::onEnable() { bornTime = gameSeconds(engine()); }

// The first frame of the dart's first flight; start() never runs again for it.
void dartmove::start() {
    const float x = transform().position().x;
    // A first flight from x = 3 heads toward -x. At exactly 0 neither branch applies and direction
    // keeps its value, false by default, which means toward +x.
    if (x > 0) direction = true;
    else if (x < 0) direction = false;
}

void dartmove::update() {
    if (direction) toleft();
    else toright();
    DestroyBullet();
}

void dartmove::fly(float sign) {
    // alongSign_ starts at 0, which matches neither -1 nor 1, so the first call fills the cache.
    const platform::Quat rotation = transform().rotation();
    // Bit for bit: a rotation that only compares equal (a zero's sign) may turn otherwise.
    if (sign != alongSign_ || !platform::sameBits(rotation, alongRotation_)) {
        alongRotation_ = rotation;
        alongSign_ = sign;
        along_ = rotation.rotate({sign, 0, 0});
    }
    transform().setPosition(transform().position() + along_ * (speed * engine().time().deltaTime));
}

void dartmove::toleft() { fly(-1); }

void dartmove::toright() { fly(1); }

void dartmove::DestroyBullet() {
    // bornTime is renewed at each enable, so a reused dart gets its full ten seconds again.
    if (gameSeconds(engine()) - bornTime > dieTime) scenePool(world()).release(gameObject());
}

void dratmanager::start() {
    dratcountui = world().find("dratcount");
    hitcount = kHits;
    gameplay::showNumber(platform::requireComponent<platform::Text>(dratcountui), hitcount, kShownOf);
    progress::write(engine().store(), progress::kDarthit, hitcount);
    myaudio = &platform::requireComponent<platform::AudioSource>(gameObject());
}

void dratmanager::onCollisionEnter(const platform::Collision& collision) {
    if (!collision.compareTag("dart")) return;
    --hitcount;
    progress::write(engine().store(), progress::kDarthit, hitcount);
    myaudio->play();
    auto& shown = platform::requireComponent<platform::Text>(dratcountui);
    if (hitcount <= 0) {
        // The label stops at 0 while the stored count goes on: an eleventh hit stores -1 and still
        // shows 0/10.
        gameplay::showNumber(shown, 0, kShownOf);
        platform::requireComponent<gameplay::Box>(gameObject()).playerdead();
    } else {
        gameplay::showNumber(shown, hitcount, kShownOf);
    }
    scenePool(world()).release(collision.gameObject());
}

}  // namespace level_objects
