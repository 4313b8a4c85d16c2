/*
 * Turns game events into short-lived visuals. The event calls only record a kind, a place, a start
 * time and a seed; the drawing calls work out the picture from the time passed since, so nothing
 * is stepped per frame and an effect ends when its age passes its life. Small effects share a
 * ring, while there is a single impact, read by both shake() and drawOver(). The avatar's recent
 * positions sit in a second ring that feeds its stretch and its trail, and the random look of
 * sparks comes from the stored seed, which holds them steady between frames.
 */
#include "platform/render/feedback.h"

#include "platform/core/ui_components.h"
#include "platform/render/pixel_art.h"
#include "platform/render/text_drawer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};

// Uses the low 16 bits only, giving 0 to 1 with both ends included. Callers shift the same value
// by 16 or 32 to get further independent numbers.
float unitOf(std::uint64_t bits) { return static_cast<float>(bits & 0xffff) / 65535.f; }

// How long each effect lasts, in seconds of real time.
float lifeOf(int kind) {
    // Indexed by the number of the kind with no range check, so the order must follow the enum and
    // a new kind needs an entry here.
    constexpr float lives[] = {0, 0.3f, 0.4f, 0.75f, 0.5f, 0.28f, 0.45f};
    return lives[kind];
}

}  // namespace

SDL_FPoint View::toScreen(Vec3 p) const {
    // The eye lands in the middle of the screen and y is flipped. At 40 pixels a unit, a point 2
    // right of the eye and 1 above it is drawn 80 right and 40 up; the shake is added in pixels.
    return {kScreenWidth / 2 + (p.x - eye.x) * ppu + shake.x, kScreenHeight / 2 - (p.y - eye.y) * ppu + shake.y};
}

// The margin is in pixels and lets through things whose centre is outside but whose edge still
// shows.
bool View::onScreen(Vec3 p, float margin) const {
    const SDL_FPoint s = toScreen(p);
    return s.x > -margin && s.y > -margin && s.x < kScreenWidth + margin && s.y < kScreenHeight + margin;
}

void Feedback::reset() {
    effects_.fill({});
    nextEffect_ = 0;
    // A start this far back makes the age exceed all lifetimes, so no flag is needed for "not
    // playing".
    impactStart_ = jolt_ = tapAt_ = -1e9;
    // Also drops the borrowed pointer, so call this before the burst it points to goes away.
    impactStyle_ = nullptr;
    trailCount_ = trailNext_ = 0;
    haveAvatar_ = stunned_ = false;
}

// The counter moves on with each call, so two events at the same moment look different, while the
// same theme seed and count give the same result. reset() does not rewind it.
std::uint64_t Feedback::nextSeed() { return mixBits((theme_ ? theme_->seed : 1) ^ mixBits(++events_)); }

// Overwrites the oldest entry, even one still playing. Finished effects are not removed;
// drawWorld() skips them by age.
void Feedback::add(const Effect& e) {
    effects_[nextEffect_] = e;
    nextEffect_ = (nextEffect_ + 1) % kMostEffects;
}

void Feedback::tap(Vec3 box, Vec3 aim, double now) {
    const Color c = theme_ ? theme_->tap : kWhite;
    add({Kind::TapBox, box, now, 0.5f, c, nextSeed(), {}});
    add({Kind::TapAim, aim, now, 0.4f, c, nextSeed(), {}});
    // Starts the wobble that squash() works out.
    tapAt_ = now;
    stunned_ = false;
}

void Feedback::impact(const ImpactBurst& burst, Vec3 at, double now) {
    impactStart_ = now;
    // Keeps a pointer, not a copy: the burst must live until the next impact or reset(), since it
    // is read even after the effect has ended.
    impactStyle_ = &burst;
    impactAt_ = at;
    impactSeed_ = nextSeed();
    stunned_ = true;
}

void Feedback::vanish(const Style& style, Vec3 at, float size, double now) {
    Kind kind = Kind::None;
    switch (style.vanish) {
        // Leaves before anything is added, so an invisible vanish does not push a live effect out
        // of the ring.
        case Vanish::None: return;
        case Vanish::Pop: kind = Kind::Pop; break;
        case Vanish::Implode: kind = Kind::Implode; break;
        case Vanish::Spark:
            kind = Kind::Spark;
            // Read by shake(), which adds a brief jolt of its own for this kind.
            jolt_ = now;
            break;
        case Vanish::Ring: kind = Kind::Ring; break;
    }
    add({kind, at, now, size, style.vanish == Vanish::Implode ? style.edge : style.fill, nextSeed(), style.vanishText});
}

void Feedback::avatarAt(Vec3 p, double) {
    // The first position after a reset has nothing to be compared with, so it cannot end the stun;
    // later a move of more than 0.0001 on either axis does.
    if (haveAvatar_ && (std::abs(p.x - lastAvatar_.x) > 1e-4f || std::abs(p.y - lastAvatar_.y) > 1e-4f))
        stunned_ = false;
    trail_[trailNext_] = p;
    // The next slot to write, so the newest position is always the one before it.
    trailNext_ = (trailNext_ + 1) % kTrail;
    trailCount_ = std::min(trailCount_ + 1, kTrail);
    lastAvatar_ = p;
    haveAvatar_ = true;
}

void Feedback::squash(double now, float& sx, float& sy) const {
    sx = sy = 1;
    const auto t = static_cast<float>(now - tapAt_);
    if (t >= 0 && t < 0.4f) {
        // Flattened by the kick, then a wobble that dies away.
        const float k = 0.3f * std::exp(-t * 9) * std::cos(t * 26);
        sx = 1 + k;
        sy = 1 - k;
    }
    if (trailCount_ >= 2) {
        // Adding kTrail before taking the remainder keeps the index from going below zero when
        // trailNext_ is 0 or 1.
        const Vec3 now0 = trail_[(trailNext_ + kTrail - 1) % kTrail],
                   before = trail_[(trailNext_ + kTrail - 2) % kTrail];
        const float vx = (now0.x - before.x) * 60, vy = (now0.y - before.y) * 60;  // units a second at 60 frames
        // 5 units a second straight up give 0.06, so 1.06 high and 0.97 wide; the cap is reached
        // at about 11.7. The factors multiply the tap's wobble. The speed is right only if
        // avatarAt() is called once a frame at 60 frames a second.
        const float stretch = std::min(0.14f, std::sqrt(vx * vx + vy * vy) * 0.012f);
        if (std::abs(vy) >= std::abs(vx)) {
            sy *= 1 + stretch;
            sx *= 1 - stretch / 2;
        } else {
            sx *= 1 + stretch;
            sy *= 1 - stretch / 2;
        }
    }
}

SDL_FPoint Feedback::shake(double now) const {
    SDL_FPoint out{0, 0};
    if (impactStyle_) {
        // The lower bound keeps the division by life below away from zero when a style gives no
        // duration.
        const auto t = static_cast<float>(now - impactStart_), life = std::max(0.05f, impactStyle_->seconds);
        if (t >= 0 && t < life) {
            // Squared, so the shake drops fast: halfway through only a quarter is left.
            const float fade = (1 - t / life) * (1 - t / life);
            const float a = impactStyle_->shake * fade;
            const float p1 = unitOf(impactSeed_) * 2 * kPi, p2 = unitOf(impactSeed_ >> 16) * 2 * kPi;
            out.x += a * std::sin(t * 55 + p1);
            out.y += a * std::cos(t * 47 + p2);
        }
    }
    const auto j = static_cast<float>(now - jolt_);
    if (j >= 0 && j < 0.2f) {
        // Starts at 4 pixels and runs out evenly over 0.2 seconds, on top of any impact shake.
        const float a = 4 * (1 - j / 0.2f);
        out.x += a * std::sin(j * 90);
        out.y += a * 0.5f * std::cos(j * 70);
    }
    return out;
}

void Feedback::drawWorld(Painter& painter, TextDrawer& text, const View& view, double now) {
    for (const Effect& e : effects_) {
        if (e.kind == Kind::None) continue;
        const float life = lifeOf(static_cast<int>(e.kind));
        // Subtracted in double first, since a large clock value in a float would lose the fine
        // steps.
        const auto age = static_cast<float>(now - e.start);
        if (age < 0 || age >= life) continue;
        const float u = age / life, fade = 1 - u;
        const SDL_FPoint c = view.toScreen(e.at);
        const float unit = view.ppu * e.size;
        // Reach and fall are measured in the effect's own size, px in pixels. The flight slows as
        // it goes, three quarters of the way by half its life, while the fall grows with the
        // square of time.
        auto sparks = [&](int n, float reach, float px, float fall, Color color) {
            for (int i = 0; i < n; ++i) {
                // Hashing the seed plus the spark's number gives that spark the same direction in
                // each frame, so none has to be stored.
                const std::uint64_t bits = mixBits(e.seed + static_cast<std::uint64_t>(i));
                const float angle = unitOf(bits) * 2 * kPi;
                const float dist = reach * (0.6f + 0.4f * unitOf(bits >> 16)) * (1 - (1 - u) * (1 - u)) * unit;
                const float size = px * (0.6f + 0.4f * unitOf(bits >> 32)) * fade + 1;
                const float x = c.x + std::cos(angle) * dist, y = c.y + std::sin(angle) * dist + fall * u * u * unit;
                painter.fillRect(x - size / 2, y - size / 2, size, size, withAlpha(color, color.a * fade));
            }
        };
        switch (e.kind) {
            case Kind::TapBox: {
                const float r = unit * (0.7f + 0.9f * u);
                painter.fillRing(c, r, r - std::max(1.5f, 4 * fade), 0, 2 * kPi, withAlpha(e.color, 0.8f * fade));
                break;
            }
            case Kind::TapAim: {
                const float r = unit * (0.2f + 0.8f * u);
                painter.fillRing(c, r, r - std::max(1.5f, 3 * fade), 0, 2 * kPi, withAlpha(e.color, 0.9f * fade));
                sparks(6, 1.2f, 5, 0, e.color);
                break;
            }
            case Kind::Pop: {
                // The ring uses only the first half of the life; the sparks and the text carry on
                // after it.
                if (u < 0.5f) {
                    const float k = u / 0.5f, r = unit * (0.6f + 0.8f * k);
                    painter.fillRing(c, r, r - std::max(1.5f, 5 * (1 - k)), 0, 2 * kPi, withAlpha(e.color, 1 - k));
                }
                sparks(8, 1.6f, 6, 0.8f, mix(e.color, kWhite, 0.3f));
                if (!e.text.empty()) {
                    const float rise = 56 * (1 - (1 - u) * (1 - u));
                    // The cube keeps the text readable for long: at half its life it still has
                    // 0.875 of its alpha.
                    const Color tc = withAlpha(mix(e.color, kWhite, 0.2f), 1 - u * u * u);
                    text.draw(e.text, 30, tc, "center", c.x - 60, c.y - unit - rise - 20, 120, 40, 1, 1);
                }
                break;
            }
            case Kind::Implode: {
                // Runs inward, from 1.9 units to 0.1, and the ring grows stronger as it closes
                // while the six turning dots fade.
                const float r = unit * (1.8f * fade + 0.1f);
                painter.fillRing(c, r, r * 0.8f, 0, 2 * kPi, withAlpha(e.color, 0.3f + 0.6f * u));
                for (int i = 0; i < 6; ++i) {
                    const float a = static_cast<float>(i) * kPi / 3 + u * 5;
                    const SDL_FPoint s{c.x + std::cos(a) * r, c.y + std::sin(a) * r};
                    painter.fillRect(s.x - 2.5f, s.y - 2.5f, 5, 5, withAlpha(kWhite, fade));
                }
                break;
            }
            case Kind::Spark: {
                painter.fillCircle(c, unit * 0.7f * fade + 1, withAlpha(mix(e.color, kWhite, 0.6f), fade));
                sparks(6, 1.4f, 5, 0.3f, e.color);
                break;
            }
            case Kind::Ring: {
                const float r = unit * (1 + 0.9f * u);
                painter.fillRing(c, r, r - std::max(1.f, 3 * fade), 0, 2 * kPi, withAlpha(e.color, fade));
                sparks(8, 1.5f, 4, 1.2f, e.color);
                break;
            }
            case Kind::None: break;
        }
    }
}

void Feedback::drawTrail(Painter& painter, const View& view, const Style& style, float size) const {
    if (trailCount_ < 2) return;
    const SDL_FPoint head = view.toScreen(trail_[(trailNext_ + kTrail - 1) % kTrail]);
    // Goes from the oldest to the newest so that fresher squares lie on top, and stops at 1
    // because 0 is the head itself.
    for (std::size_t i = trailCount_ - 1; i >= 1; --i) {
        const Vec3 p = trail_[(trailNext_ + kTrail - 1 - i) % kTrail];
        const SDL_FPoint s = view.toScreen(p);
        // Positions within 3 pixels of the head are dropped, otherwise a resting avatar would pile
        // translucent squares on one spot.
        if (std::abs(s.x - head.x) + std::abs(s.y - head.y) < 3) continue;
        // Divided by the full trail length, not the current count, so a square of a given age
        // looks the same while the trail is still filling.
        const float k = static_cast<float>(i) / static_cast<float>(kTrail);
        const float side = size * view.ppu * (0.8f - 0.45f * k);
        painter.fillRect(s.x - side / 2, s.y - side / 2, side, side, withAlpha(style.fill, 0.28f * (1 - k)));
    }
}

void Feedback::drawOver(Painter& painter, const View& view, double now) {
    if (!impactStyle_) return;
    // The same life as in shake(), so the picture and the shaking end together.
    const auto t = static_cast<float>(now - impactStart_), life = std::max(0.05f, impactStyle_->seconds);
    if (t < 0 || t >= life) return;
    const float u = t / life, fade = (1 - u) * (1 - u);
    const SDL_FPoint c = view.toScreen(impactAt_);
    const Color flash = impactStyle_->flash;
    // Grows from 0.4 to 3 units, quickly at first.
    const float r = view.ppu * (0.4f + 2.6f * (1 - (1 - u) * (1 - u)));
    painter.fillRing(c, r, r - std::max(2.f, 9 * (1 - u)), 0, 2 * kPi,
                     withAlpha(mix(flash, kWhite, 0.5f), 0.9f * (1 - u)));
    // A flash colour with zero alpha turns off only the full-screen tint; the ring is still drawn.
    if (flash.a > 0) painter.fillRect(0, 0, kScreenWidth, kScreenHeight, withAlpha(flash, flash.a * fade));
}

}  // namespace platform
