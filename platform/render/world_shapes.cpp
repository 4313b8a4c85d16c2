// The world's part of SceneRenderer: the backdrop, decorations, every
// collider in the shape of its style (one function per shape, picked from a
// table), lines, particle bursts and the avatar.
#include "platform/render/scene_renderer.h"

#include "platform/render/shape_art.h"

#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Draws one frame of the world straight to the painter, back to front, with no depth sorting
// beyond the order of the calls in drawWorld. Each visible collider goes through the same path:
// drawShape has place turn it into screen coordinates, then a table indexed by Shape picks the
// member function that paints it. Most painters fetch a cached sprite for the pixel size and
// style, and fall back to a flat fill when there is none. Animation is worked out afresh from the
// clock, the object's position or a hashed seed, so little here is stored between frames. What is
// remembered (tracked motion, burst starts, the aim, feedback) is read from members that must be
// up to date before drawWorld runs.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.05f, 0.06f, 0.1f, 1};

// Back to front; the avatar comes after lines and effects (see drawWorld).
constexpr Shape kBackToFront[] = {Shape::Goal,  Shape::Band, Shape::Portal, Shape::Slab, Shape::Hazard,
                                  Shape::Plain, Shape::Coin, Shape::Bubble, Shape::Dart};

// Rounds to the nearest pixel, not down, so that 99.6 gives 100 and sizes computed in floats do
// not lose a pixel.
int px(float v) { return static_cast<int>(std::lround(v)); }

// Maps the low 16 bits to 0..1, both ends included. Callers shift the hash by 16 or 32 first to
// draw several independent values from one word.
float unitOf(std::uint64_t bits) { return static_cast<float>(bits & 0xffff) / 65535.f; }

}  // namespace

// Indexed by the number of the Shape, so the entries must stand in the order of the enum. A shape
// added to the enum without an entry here would leave a null pointer for drawShape to call
// through; it also needs a place in kBackToFront, or drawWorld passes it over.
const SceneRenderer::ShapeDraw SceneRenderer::kShapeDraws[static_cast<int>(Shape::Count)] = {
    &SceneRenderer::drawHidden, &SceneRenderer::drawPlain, &SceneRenderer::drawSlab,   &SceneRenderer::drawHazard,
    &SceneRenderer::drawPortal, &SceneRenderer::drawCoin,  &SceneRenderer::drawBubble, &SceneRenderer::drawDart,
    &SceneRenderer::drawAvatar, &SceneRenderer::drawGoal,  &SceneRenderer::drawBand,
};

// Items are scanned once per shape instead of being sorted, so items of the same shape keep their
// order in items_. Hidden is in neither the list nor the last pass, which is what keeps sensing
// volumes off the screen.
void SceneRenderer::drawWorld(double now) {
    backdropPainter_.draw(painter_, backdrop_, theme_.layers, view_, now, theme_.seed);
    for (const GameObject* o : decor_) drawDecor(*o);
    for (Shape shape : kBackToFront)
        for (const WorldItem& item : items_)
            if (item.style->shape == shape) drawShape(item);
    for (const auto& [line, aim] : lines_) drawLine(*line, aim);
    for (const ParticleSystem* ps : particles_) {
        // Bursts are matched to the theme's impacts by object name. An impact is left out at this
        // point because it belongs above the interface, and drawing it here as well would show it
        // twice.
        const bool impact = std::any_of(theme_.impacts.begin(), theme_.impacts.end(),
                                        [&](const ImpactBurst& b) { return ps->gameObject().name() == b.name; });
        if (!impact) drawBurst(*ps, now);
    }
    feedback_.drawWorld(painter_, text_, view_, now);
    for (const WorldItem& item : items_)
        if (item.style->shape == Shape::Avatar) drawShape(item);
}

// A soft cloud, one world unit wide at scale 1, in the image's colour;
// anything else a disc.
void SceneRenderer::drawDecor(const GameObject& o) {
    const auto* image = o.getComponent<Image>();
    if (!image || !image->isLive()) return;
    const Transform& t = o.transform();
    const Vec3 s = t.lossyScale();
    const float unit = std::max(std::abs(s.x), std::abs(s.y)) * view_.ppu;
    const SDL_FPoint c = toScreen(t.position());
    // The margin is the full size, not half of it, so the test errs toward drawing: an image is
    // dropped only once it is well outside the screen.
    if (c.x + unit < 0 || c.x - unit > kScreenWidth || c.y + unit < 0 || c.y - unit > kScreenHeight) return;
    const bool cloud = theme_.iconOf(image->sprite) == Icon::Cloud;
    // The sprite is keyed by the rounded side but drawn at the exact one, so a slowly changing
    // scale stays smooth while sprites are made only for whole pixel sizes.
    const int side = px(unit);
    const Sprite sp = sprites_.get(spriteKey(cloud ? kCloudSprite : kDiscSprite, 0, side, side), side, side, false,
                                   cloud ? paintCloud : paintDisc);
    if (!sp.texture) return painter_.fillCircle(c, unit * 0.5f, image->color);
    painter_.blit(sp.texture, nullptr, {c.x - unit / 2, c.y - unit / 2, unit, unit}, image->color);
}

// Fills p with the collider's screen geometry and returns false when nothing should be drawn: it
// is off screen, or neither a sphere nor a box. p is complete only on true. For a sphere, q and
// aligned are not set, so painters must look at p.sphere or not depend on those two.
bool SceneRenderer::place(const WorldItem& item, Placed& p) const {
    const Transform& t = item.object->transform();
    const Collider& col = *item.collider;
    p.item = &item;
    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&col)) {
        const Vec3 s = t.lossyScale();
        p.sphere = true;
        // A sphere stays round under uneven scale by taking the larger of the two factors; abs
        // lets mirrored objects through. Radius 0.5 at scale (2, -3) and 100 pixels per unit gives
        // 150 pixels.
        p.radius = sphere->radius * std::max(std::abs(s.x), std::abs(s.y)) * view_.ppu;
        p.centre = toScreen(t.transformPoint(col.center));
        p.x = p.centre.x - p.radius;
        p.y = p.centre.y - p.radius;
        p.w = p.h = 2 * p.radius;
        return !(p.centre.x + p.radius < 0 || p.centre.x - p.radius > kScreenWidth || p.centre.y + p.radius < 0 ||
                 p.centre.y - p.radius > kScreenHeight);
    }
    const auto* box = dynamic_cast<const BoxCollider*>(&col);
    if (!box) return false;
    const float hx = box->size.x / 2, hy = box->size.y / 2;
    // Corners run round the outline from the local top left. The alignment test below and fillQuad
    // rely on this order: 0 to 1 is one side, 0 to 3 the side next to it.
    const Vec3 local[4] = {{-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}, {-hx, -hy, 0}};
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 4; ++i) {
        p.q[i] = toScreen(t.transformPoint(col.center + local[i]));
        minX = std::min(minX, p.q[i].x);
        maxX = std::max(maxX, p.q[i].x);
        minY = std::min(minY, p.q[i].y);
        maxY = std::max(maxY, p.q[i].y);
    }
    if (maxX < 0 || minX > kScreenWidth || maxY < 0 || minY > kScreenHeight) return false;
    // True for upright boxes and for quarter turns, where sides 0-1 and 0-3 swap direction; both
    // cover their bounding rectangle exactly, so a sprite fits. The tolerance of 0.05 pixels
    // absorbs rounding in the rotation.
    p.aligned = (std::abs(p.q[0].y - p.q[1].y) < 0.05f && std::abs(p.q[0].x - p.q[3].x) < 0.05f) ||
                (std::abs(p.q[0].x - p.q[1].x) < 0.05f && std::abs(p.q[0].y - p.q[3].y) < 0.05f);
    p.x = minX;
    p.y = minY;
    p.w = maxX - minX;
    p.h = maxY - minY;
    p.centre = {minX + p.w / 2, minY + p.h / 2};
    p.radius = std::min(p.w, p.h) / 2;
    return true;
}

// Culling happens here, once for all shapes, so the functions in the table can take a filled,
// on-screen Placed for granted.
void SceneRenderer::drawShape(const WorldItem& item) {
    Placed p{};
    if (!place(item, p)) return;
    (this->*kShapeDraws[static_cast<int>(item.style->shape)])(p);
}

// Flat: for plain objects, and for any shape turned or too large to paint.
void SceneRenderer::drawPlain(const Placed& p) {
    const Color c = p.item->style->fill;
    if (p.sphere) return painter_.fillCircle(p.centre, p.radius, c);
    if (!p.aligned) return painter_.fillQuad(p.q, c);
    painter_.fillRect(p.x, p.y, p.w, p.h, c);
}

// Panels of wall repeating down its length, their seams fixed in the world.
void SceneRenderer::drawSlab(const Placed& p) {
    // A tile is 1.5 world units high, held between 16 and 512 pixels. The lower bound also keeps
    // the division and the loop step below from ever meeting a zero.
    const int w = px(p.w), tile = std::clamp(px(1.5f * view_.ppu), 16, 512);
    if (p.sphere || !p.aligned || w < 2) return drawPlain(p);
    // Walls left of world x = 0 get variant 1, the others variant 0, so walls on either side can
    // be lit on the side that faces the middle.
    const bool innerRight = p.centre.x < toScreen({0, 0, 0}).x;
    const Sprite s = sprite(Shape::Slab, innerRight ? 1 : 0, w, tile, p.item->styleIndex, true);
    if (!s.texture) return drawPlain(p);
    // Cutting the span to one tile beyond the screen bounds the loop, however tall the wall is.
    const int x = px(p.x), top = std::max(px(p.y), -tile), bottom = std::min(px(p.y + p.h), px(kScreenHeight) + tile);
    const int anchor = px(toScreen({0, 0, 0}).y);
    // Finds the last tile boundary at or above top, counted from the screen position of world y =
    // 0 so that seams move with the world. With anchor 500, tile 100 and top 130, floor(-3.7) is
    // -4 and t starts at 100; the first strip then covers 130 to 200 from row 30 of the sprite.
    // Plain integer division would give -3, start at 200 and leave a gap.
    int t = anchor + static_cast<int>(std::floor(static_cast<float>(top - anchor) / static_cast<float>(tile))) * tile;
    for (; t < bottom; t += tile) {
        const int from = std::max(t, top), to = std::min(t + tile, bottom);
        // A wall that rounds to no height still enters the loop when its top lies inside a tile;
        // this drops the empty strip.
        if (to <= from) continue;
        const SDL_Rect src{0, from - t, w, to - from};
        painter_.blit(s.texture, &src,
                      SDL_FRect{static_cast<float>(x), static_cast<float>(from), static_cast<float>(w),
                                static_cast<float>(to - from)});
    }
}

void SceneRenderer::drawHazard(const Placed& p) {
    const Style& st = *p.item->style;
    if (p.sphere) {
        // The smaller disc covers all but the outer fifth of the radius, which leaves the edge
        // colour as a rim.
        painter_.fillCircle(p.centre, p.radius, st.edge);
        return painter_.fillCircle(p.centre, p.radius * 0.8f, st.fill);
    }
    const Sprite s = p.aligned ? sprite(Shape::Hazard, 0, px(p.w), px(p.h), p.item->styleIndex, false) : Sprite{};
    if (!s.texture) return drawPlain(p);
    painter_.blit(
        s.texture, nullptr,
        {static_cast<float>(px(p.x)), static_cast<float>(px(p.y)), static_cast<float>(s.w), static_cast<float>(s.h)});
}

// A swirl of six frames turning, in a glow that breathes.
void SceneRenderer::drawPortal(const Placed& p) {
    const Style& st = *p.item->style;
    // Swings between 0.5 and 1, so the glow's alpha below runs from 0.25 to 0.5. The position
    // supplies the phase, which lets portals in different places pulse out of step.
    const float breathe =
        0.75f + 0.25f * std::sin(static_cast<float>(now_) * 4 + phaseOf(p.item->object->transform().position()));
    const int glowSide = px(std::max(p.w, p.h) * 1.6f);
    const Sprite glow =
        sprites_.get(spriteKey(kGlowSprite, 0, glowSide, glowSide), glowSide, glowSide, false, paintGlow);
    const float g = static_cast<float>(glowSide);
    painter_.blit(glow.texture, nullptr, {p.centre.x - g / 2, p.centre.y - g / 2, g, g},
                  withAlpha(st.edge, 0.5f * breathe));
    // Ten frames a second over six frames makes a turn of 0.6 seconds. At 1.55 seconds, 15.5
    // modulo 6 is 3.5, so frame 3 is shown. The frame number is the sprite's variant, so each
    // frame is kept as a sprite of its own.
    const int frame = static_cast<int>(std::fmod(now_ * 10, 6.0));
    const Sprite s = sprite(Shape::Portal, frame, px(p.w), px(p.h), p.item->styleIndex, false);
    if (!s.texture) {
        painter_.fillRing(p.centre, p.radius, p.radius * 0.8f, 0, 2 * kPi, st.edge);
        return;
    }
    painter_.blit(
        s.texture, nullptr,
        {static_cast<float>(px(p.x)), static_cast<float>(px(p.y)), static_cast<float>(s.w), static_cast<float>(s.h)});
}

// A coin turns about its upright axis: narrower, and darker edge-on.
void SceneRenderer::drawCoin(const Placed& p) {
    const int side = px(2 * p.radius);
    const Sprite s = sprite(Shape::Coin, 0, side, side, p.item->styleIndex, false);
    if (!s.texture) return drawPlain(p);
    // The absolute value makes both faces look alike: 1 is face-on, 0 edge-on. One sprite serves
    // every angle by being squeezed. Halfway, at 0.5, it is 0.61 of its width and 0.85 of its
    // brightness; the floor of 0.22 keeps the coin from vanishing edge-on.
    const float turn =
        std::abs(std::cos(static_cast<float>(now_) * 2.4f + phaseOf(p.item->object->transform().position())));
    const float k = 0.22f + 0.78f * turn, w = static_cast<float>(side) * k, h = static_cast<float>(side);
    const float shade = 0.7f + 0.3f * turn;
    painter_.blit(s.texture, nullptr, {p.centre.x - w / 2, p.centre.y - h / 2, w, h}, {shade, shade, shade, 1});
}

void SceneRenderer::drawBubble(const Placed& p) {
    const int side = px(2 * p.radius);
    const Sprite s = sprite(Shape::Bubble, 0, side, side, p.item->styleIndex, false);
    if (!s.texture) return drawPlain(p);
    // Width and height change by opposite amounts of up to 5%, which keeps the area nearly
    // constant: a 100 pixel bubble swings between 105 by 95 and 95 by 105.
    const float wobble =
        0.05f * std::sin(static_cast<float>(now_) * 3.4f + phaseOf(p.item->object->transform().position()));
    const float w = static_cast<float>(side) * (1 + wobble), h = static_cast<float>(side) * (1 - wobble);
    painter_.blit(s.texture, nullptr, {p.centre.x - w / 2, p.centre.y - h / 2, w, h});
}

// Points the way it flies, a faint streak behind it.
void SceneRenderer::drawDart(const Placed& p) {
    if (!p.aligned) return drawPlain(p);
    const std::uint64_t id = objectKey(p.item->object->id());
    // The binary search needs tracked_ sorted by ascending id. An object not tracked, or one with
    // no sideways motion, faces right.
    const auto it = std::lower_bound(tracked_.begin(), tracked_.end(), id,
                                     [](const Tracked& t, std::uint64_t v) { return t.id < v; });
    const bool left = it != tracked_.end() && it->id == id && it->dx < 0;
    const Sprite s = sprite(Shape::Dart, left ? 1 : 0, px(p.w), px(p.h), p.item->styleIndex, false);
    if (!s.texture) return drawPlain(p);
    // The streak starts at the trailing side: from the right edge outward when flying left,
    // otherwise ending at the left edge.
    const float len = p.w * 0.7f, tail = left ? p.x + p.w : p.x - len;
    painter_.fillRect(tail, p.centre.y - p.h * 0.1f, len, p.h * 0.2f, withAlpha(p.item->style->fill, 0.22f));
    painter_.blit(
        s.texture, nullptr,
        {static_cast<float>(px(p.x)), static_cast<float>(px(p.y)), static_cast<float>(s.w), static_cast<float>(s.h)});
}

// The box with a face: squashed by a tap, stretched as it flies, a short
// trail behind; it looks the way it aims, blinks now and then, and its eyes
// are crosses while it lies still after an impact.
void SceneRenderer::drawAvatar(const Placed& p) {
    const Style& st = *p.item->style;
    if (!p.aligned) return drawPlain(p);
    const int side = px(std::min(p.w, p.h));
    const Sprite s = sprite(Shape::Avatar, 0, side, side, p.item->styleIndex, false);
    if (!s.texture) return drawPlain(p);
    // Drawn before the body so that the trail lies behind it. The size is handed over in world
    // units, hence the division.
    if (st.trail) feedback_.drawTrail(painter_, view_, st, std::min(p.w, p.h) / view_.ppu);
    float sx = 1, sy = 1;
    if (st.squash) feedback_.squash(now_, sx, sy);
    const float k = static_cast<float>(side), w = k * sx, h = k * sy;
    // Shifting the centre by half the lost height keeps the base still: for k = 40 and sy = 0.8, h
    // is 32, the centre drops 4 and the bottom stays 20 below p.centre.y.
    const float cx = p.centre.x, cy = p.centre.y + (k - h) / 2;  // squashed onto its base
    painter_.blit(s.texture, nullptr, {cx - w / 2, cy - h / 2, w, h});

    const Vec3 at = p.item->object->transform().position();
    // From -1 to 1, reaching full deflection when the aim ends two world units to the side;
    // without a known aim the eyes look straight ahead.
    const float look = aimKnown_ ? std::clamp((aimEnd_.x - at.x) * 0.5f, -1.f, 1.f) : 0.f;
    const float eyeY = cy - h * 0.04f, eyeDx = w * 0.2f, eye = k * 0.12f;
    for (const float side1 : {-1.f, 1.f}) {
        const SDL_FPoint e{cx + side1 * eyeDx, eyeY};
        // Tested before the blink, so the crosses stay put for as long as the stun lasts.
        if (feedback_.stunned()) {
            const float a = eye * 0.8f;
            painter_.fillSegment({e.x - a, e.y - a}, {e.x + a, e.y + a}, std::max(1.5f, k * 0.07f), kInk);
            painter_.fillSegment({e.x - a, e.y + a}, {e.x + a, e.y - a}, std::max(1.5f, k * 0.07f), kInk);
            continue;
        }
        // A blink of a tenth of a second every few seconds.
        const bool blink = std::fmod(now_ + phaseOf({0, 0, 0}), 3.3) < 0.1;
        if (blink) {
            painter_.fillRect(e.x - eye, e.y - 1, 2 * eye, 2, kInk);
            continue;
        }
        painter_.fillCircle(e, eye, kWhite);
        // At full deflection the pupil's offset (0.45) and radius (0.55) add up to one eye radius,
        // so it just about reaches the rim.
        painter_.fillCircle({e.x + look * eye * 0.45f, e.y + eye * 0.1f}, eye * 0.55f, kInk);
    }
    const float mouthW = feedback_.stunned() ? k * 0.1f : k * 0.2f;
    painter_.fillRect(cx - mouthW / 2 + look * k * 0.04f, cy + h * 0.2f, mouthW, std::max(1.5f, k * 0.06f), kInk);
}

void SceneRenderer::drawGoal(const Placed& p) {
    const Style& st = *p.item->style;
    if (p.sphere) {
        painter_.fillCircle(p.centre, p.radius, st.fill);
        // The rim is made opaque whatever alpha the style's edge has, so the outline stays clear
        // over a translucent fill.
        return painter_.fillRing(p.centre, p.radius, p.radius * 0.92f, 0, 2 * kPi, withAlpha(st.edge, 1));
    }
    const Sprite s = p.aligned ? sprite(Shape::Goal, 0, px(p.w), px(p.h), p.item->styleIndex, false) : Sprite{};
    if (!s.texture) return drawPlain(p);
    painter_.blit(
        s.texture, nullptr,
        {static_cast<float>(px(p.x)), static_cast<float>(px(p.y)), static_cast<float>(s.w), static_cast<float>(s.h)});
}

// A faint band, its chevrons rising through it.
void SceneRenderer::drawBand(const Placed& p) {
    const Style& st = *p.item->style;
    const Sprite s =
        p.aligned && !p.sphere ? sprite(Shape::Band, 0, px(p.w), px(p.h), p.item->styleIndex, false) : Sprite{};
    if (!s.texture) return drawPlain(p);
    painter_.blit(
        s.texture, nullptr,
        {static_cast<float>(px(p.x)), static_cast<float>(px(p.y)), static_cast<float>(s.w), static_cast<float>(s.h)});
    // Below 24 pixels there is no room for chevrons to travel, so only the tinted strip is drawn.
    if (p.h < 24) return;
    const float arm = std::min(14.f, p.h * 0.2f);
    for (int i = 0; i < 3; ++i) {
        // Progress of one chevron from bottom (0) to top (1), about 1.4 seconds a trip; the offset
        // of 0.37 spreads the three out.
        const auto u = static_cast<float>(std::fmod(now_ * 0.7 + i * 0.37, 1.0));
        // The tip stays one arm clear of both ends: in a band 100 high the arm is 14 and the tip
        // goes from 86 down to 14 below the top edge.
        const float x = p.x + p.w * (0.2f + 0.3f * static_cast<float>(i)), y = p.y + p.h - arm - u * (p.h - 2 * arm);
        // The sine is zero at both ends of the trip, which hides the jump back to the bottom.
        const Color c = withAlpha(st.edge, 0.55f * std::sin(u * kPi));
        painter_.fillSegment({x - arm, y + arm * 0.6f}, {x, y}, 3, c);
        painter_.fillSegment({x, y}, {x + arm, y + arm * 0.6f}, 3, c);
    }
}

// A rope over a darker core; the avatar's aim dashed, a ring where it points.
void SceneRenderer::drawLine(const LineRenderer& line, bool aim) {
    const float width = std::max(2.f, line.width * view_.ppu);
    if (!aim) {
        for (std::size_t i = 1; i < line.positions.size(); ++i) {
            const SDL_FPoint a = toScreen(line.positions[i - 1]), b = toScreen(line.positions[i]);
            painter_.fillSegment(a, b, width + 3, mix(line.color, kInk, 0.6f));
            painter_.fillSegment(a, b, width, line.color);
        }
        return;
    }
    const SDL_FPoint a = toScreen(line.positions.front()), b = toScreen(line.positions.back());
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // Guards the division by len; written as a negation, it also turns away a NaN length.
    if (!(len > 1)) return;
    constexpr float kDash = 12, kGap = 7;
    const float ux = dx / len, uy = dy / len;
    // Moves the dashes toward the target at 40 pixels a second, wrapping every 19, the length of a
    // dash and its gap. With a drift of 10 the first dash covers 3 to 15 and the next 22 to 34;
    // the loop trims those that overrun either end.
    const float drift = static_cast<float>(std::fmod(now_ * 40, static_cast<double>(kDash + kGap)));
    for (float t = drift - kGap; t < len; t += kDash + kGap) {
        const float from = std::max(0.f, t), to = std::min(len, t + kDash);
        if (to > from)
            painter_.fillSegment({a.x + ux * from, a.y + uy * from}, {a.x + ux * to, a.y + uy * to}, width, line.color);
    }
    painter_.fillRing(b, 9, 6.5f, 0, 2 * kPi, line.color);
    painter_.fillCircle(b, 2.5f, line.color);
}

// A burst's particles fly out and slow as they fade, on real time, with a
// quick ring at its start.
void SceneRenderer::drawBurst(const ParticleSystem& ps, double now) {
    if (ps.duration <= 0 || ps.count <= 0) return;
    const std::uint64_t id = ps.id().pack();
    const auto it = std::find_if(bursts_.begin(), bursts_.end(), [&](const Burst& b) { return b.id == id; });
    // A burst with no record, or one that has not played yet, has no start time to measure from.
    if (it == bursts_.end() || it->plays == 0) return;
    const float age = static_cast<float>(now - it->start);
    const float life = std::clamp(age / ps.duration, 0.f, 1.f);
    if (age < 0 || life >= 1) return;
    const Vec3 origin = ps.transform().position();
    const ObjectId oid = ps.gameObject().id();
    // The seed depends only on the object, the number of the play and the theme. Each frame
    // therefore recomputes the same particles without storing them, while a replay scatters them
    // differently.
    const std::uint64_t seed = mixBits((std::uint64_t{oid.generation} << 32 | oid.index) ^
                                       (static_cast<std::uint64_t>(it->plays) << 48) ^ theme_.seed);
    // The speed falls evenly to zero at the end of the duration, by when a particle has gone half
    // as far as at full speed: at speed 4 over 0.6 seconds, 1.2 units.
    const float travel = age * (1 - 0.5f * life);  // slows down as it spreads
    const Color c = withAlpha(ps.color, ps.color.a * (1 - life));
    // The ring lives for the first 30% of the burst, growing from 0.2 to 0.92 units while it thins
    // from 5 pixels to 1.5 and fades out.
    if (life < 0.3f) {
        const float r = view_.ppu * (0.2f + 2.4f * life), u = life / 0.3f;
        painter_.fillRing(toScreen(origin), r, r - std::max(1.5f, 5 * (1 - u)), 0, 2 * kPi,
                          withAlpha(mix(ps.color, kWhite, 0.4f), ps.color.a * (1 - u)));
    }
    // Caps the work for one burst, since each particle costs a hash and a rectangle every frame.
    const int count = std::min(ps.count, 500);
    for (int i = 0; i < count; ++i) {
        // One hash feeds three separate 16-bit fields: direction, speed (2 to 6 units a second)
        // and size (0.1 to 0.24 units, shrinking to half over the burst's life).
        const std::uint64_t bits = mixBits(seed + static_cast<std::uint64_t>(i));
        const float angle = unitOf(bits) * 2 * kPi;
        const float speed = 2.f + 4.f * unitOf(bits >> 16);
        const float size = (0.1f + 0.14f * unitOf(bits >> 32)) * (1 - 0.5f * life) * view_.ppu;
        const SDL_FPoint p = toScreen(origin + Vec3{std::cos(angle), std::sin(angle), 0} * (speed * travel));
        // Every third a bright spark, the rest in the burst's colour.
        const Color pc = i % 3 == 0 ? withAlpha(mix(ps.color, kWhite, 0.6f), c.a) : c;
        painter_.fillRect(p.x - size / 2, p.y - size / 2, size, size, pc);
    }
}

}  // namespace platform
