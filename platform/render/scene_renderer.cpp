/*
 * Turns the engine's current world into a picture. Once per engine frame observe gathers the live
 * components into lists, compares them with small tables kept from the frame before, and passes
 * what changed (bursts started, objects gone, a new aim) to feedback_. draw then paints from the
 * lists: world, interface, bursts, feedback, GUI quads and, last, the overlays. The lists hold raw
 * pointers into the world and the theme, so they are rebuilt before each drawing. The tables carry
 * over between frames and are emptied when a scene loads.
 */
#include "platform/render/scene_renderer.h"

#include "platform/render/sdl_memory.h"
#include "platform/render/shape_art.h"

#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};

// Tables a frame fills, sized for the busiest scene with room to spare;
// what does not fit is drawn but not tracked.
constexpr std::size_t kMostTracked = 4096;
constexpr std::size_t kMostBursts = 256;
constexpr std::size_t kMostStars = 128;

// The tolerance lets channels differ by one step of 1/255 (about 0.0039). Alpha is left out, so a
// colour still matches while it fades.
bool sameRgb(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.004f && std::abs(a.g - b.g) < 0.004f && std::abs(a.b - b.b) < 0.004f;
}

// Runs from 0 at t = 0 to 1 at t = 1, overshooting on the way: it peaks near 1.1 at about t =
// 0.58, which makes the pop.
float easeOutBack(float t) {
    const float c1 = 1.7f, c3 = c1 + 1, u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}

}  // namespace

// The comma expression makes sure installSdlMemory has run before the painter is built from the
// renderer.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, std::string fontPath)
    : painter_((installSdlMemory(), renderer)),
      text_(renderer, std::move(fontPath)),
      sprites_(renderer),
      backdropPainter_(renderer) {
    // These reservations are also limits: the code that fills most of these lists compares size
    // with capacity and leaves out what would not fit, so they do not reallocate during a frame.
    items_.reserve(kMostTracked);
    lines_.reserve(64);
    particles_.reserve(kMostBursts);
    interface_.reserve(512);
    decor_.reserve(256);
    gui_.reserve(16);
    bursts_.reserve(kMostBursts);
    tracked_.reserve(kMostTracked);
    seen_.reserve(kMostTracked);
    stars_.reserve(kMostStars);
    starsSeen_.reserve(kMostStars);
    feedback_.setTheme(&theme_);
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::setTheme(Theme theme) {
    theme_ = std::move(theme);
    feedback_.setTheme(&theme_);
    // A sprite's key holds its style's index, not the style's look or the theme's seed, so
    // pictures of the old theme would be found again under the new one if they were kept.
    sprites_.clear();
}

void SceneRenderer::reset() {
    feedback_.reset();
    bursts_.clear();
    tracked_.clear();
    stars_.clear();
    // The first aim seen afterwards is then only remembered. Otherwise its difference from the
    // last scene's aim would show as a tap.
    aimKnown_ = false;
}

// ---- what the world holds -----------------------------------------------------

const Style* SceneRenderer::styleFor(const GameObject& o, const Collider& c, int& index) const {
    // The first rule that passes its tests wins, so narrow rules must stand before broad ones. An
    // empty tag or name, or a negative layer or trigger, leaves that test out; trigger 1 asks for
    // a trigger collider and 0 for a solid one.
    for (std::size_t i = 0; i < theme_.styles.size(); ++i) {
        const StyleRule& r = theme_.styles[i];
        if (!r.tag.empty() && !o.compareTag(r.tag)) continue;
        if (!r.name.empty() && o.name() != r.name) continue;
        if (r.layer >= 0 && o.layer() != r.layer) continue;
        if (r.trigger >= 0 && c.isTrigger != (r.trigger == 1)) continue;
        index = static_cast<int>(i);
        return &r.style;
    }
    // No rule matched. Users of the index read -1 as the fallback style.
    index = -1;
    return &theme_.fallback;
}

// Sorts live components into one list per kind. An object can appear in several, and one with two
// colliders gives two world items. Lists keep the world's visiting order, on which the choice of
// avatar and camera and the stacking of the interface depend.
void SceneRenderer::collect(Engine& engine) {
    items_.clear();
    lines_.clear();
    particles_.clear();
    interface_.clear();
    decor_.clear();
    avatar_ = nullptr;
    const Camera* camera = nullptr;
    engine.world().forEachActiveObject([&](GameObject& o) {
        for (const auto& c : o.components()) {
            Component* comp = c.get();
            if (!comp->isLive()) continue;
            if (auto* col = dynamic_cast<Collider*>(comp)) {
                int index = -1;
                const Style* style = styleFor(o, *col, index);
                // Hidden styles stop here, so the later steps neither draw nor track them as world
                // items.
                if (style->shape != Shape::Hidden && items_.size() < items_.capacity())
                    items_.push_back({&o, col, style, index});
            } else if (auto* line = dynamic_cast<LineRenderer*>(comp)) {
                if (line->positionCount() >= 2 && lines_.size() < lines_.capacity()) lines_.push_back({line, false});
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
                if (particles_.size() < particles_.capacity()) particles_.push_back(ps);
            } else if (dynamic_cast<RectTransform*>(comp)) {
                if (interface_.size() < interface_.capacity()) interface_.push_back(&o);
            } else if (dynamic_cast<Image*>(comp) && !o.getComponent<RectTransform>()) {
                // An Image goes here only without a RectTransform; with one, the object is already
                // in interface_ and would be drawn twice.
                if (decor_.size() < decor_.capacity()) decor_.push_back(&o);
            } else if (auto* cam = dynamic_cast<Camera*>(comp); cam && !camera) {
                // The first live camera met is kept and later ones are ignored.
                camera = cam;
            }
        }
    });
    // avatar_ points into items_, so it is valid only until the next collect clears that list. The
    // first item with the avatar shape wins.
    for (const WorldItem& item : items_)
        if (item.style->shape == Shape::Avatar) {
            avatar_ = &item;
            break;
        }
    // The avatar's own line is its aim.
    for (auto& [line, aim] : lines_) aim = avatar_ && &line->gameObject() == avatar_->object && avatar_->style->aims;

    view_.eye = camera ? camera->transform().position() : Vec3{};
    // orthographicSize is half the visible height in world units, so doubling it halves the pixels
    // per unit. A missing camera or a size of 0 or less falls back to 6, which also keeps the
    // division below from dividing by zero.
    const float half = camera && camera->orthographicSize > 0 ? camera->orthographicSize : 6.f;
    view_.ppu = (kScreenHeight / 2) / half;
    const Color bg = camera ? camera->backgroundColor : Color{0.1f, 0.1f, 0.15f, 1};
    // Without a theme backdrop for all scenes, one is made from the camera's background and a
    // lighter mix of it. An entry for the scene by name overrides either, and the last matching
    // entry counts.
    backdrop_ = theme_.anyScene ? theme_.backdrop : Backdrop{mix(bg, kWhite, theme_.backdropLift), bg};
    for (const SceneBackdrop& s : theme_.scenes)
        if (s.scene == engine.sceneName()) backdrop_ = s.backdrop;
}

void SceneRenderer::observe(Engine& engine) {
    const std::uint64_t frame = engine.time().frameCount;
    // Events are found by comparing with the previous frame, so a second call for the same frame
    // must change nothing.
    if (observed_ && frame == observedFrame_) return;
    observed_ = true;
    observedFrame_ = frame;
    // This has to happen before the note methods run. With the old table still in place, tracked
    // objects of the last scene would count as vanished in the new one.
    if (engine.sceneLoads() != sceneLoads_) {
        sceneLoads_ = engine.sceneLoads();
        reset();
    }
    collect(engine);
    // The note methods work with a view at rest; draw sets the shake afterwards.
    view_.shake = {};
    now_ = engine.time().realtimeSinceStartup;
    noteBursts(now_);
    noteGone(now_);
    noteAvatar(now_);
    noteStars(now_);
}

void SceneRenderer::noteBursts(double now) {
    // Mark and sweep: flags are cleared, set again for the systems present this frame, and entries
    // left unmarked are erased at the end.
    for (Burst& b : bursts_) b.seen = false;
    for (const ParticleSystem* ps : particles_) {
        const std::uint64_t id = ps->id().pack();
        auto it = std::find_if(bursts_.begin(), bursts_.end(), [&](const Burst& b) { return b.id == id; });
        if (it == bursts_.end()) {
            if (bursts_.size() == bursts_.capacity()) continue;
            // A new entry starts at 0 plays. A system first seen with a count of 1 therefore
            // registers as just started, while one that has never played matches and stays quiet.
            bursts_.push_back({id, 0, now, false});
            it = bursts_.end() - 1;
        }
        it->seen = true;
        if (it->plays == ps->plays()) continue;
        it->plays = ps->plays();
        it->start = now;
        for (const ImpactBurst& impact : theme_.impacts)
            if (ps->gameObject().name() == impact.name) feedback_.impact(impact, ps->transform().position(), now);
    }
    // Bursts on objects gone inactive are forgotten, so one taken again from
    // the pool starts afresh.
    std::erase_if(bursts_, [](const Burst& b) { return !b.seen; });
}

// Objects whose leaving is shown: those seen last frame and missing now left
// the world (picked up, burst, passed, released to the pool).
void SceneRenderer::noteGone(double now) {
    seen_.clear();
    for (const WorldItem& item : items_) {
        // Darts are tracked even without a vanish effect, because their sideways movement dx is
        // worked out from the same table.
        if (item.style->vanish == Vanish::None && item.style->shape != Shape::Dart) continue;
        if (seen_.size() == seen_.capacity()) break;
        const Vec3 s = item.object->transform().lossyScale();
        // Half the object's extent in world units, used to size the effect. A 2 by 1 box at scale
        // 1 gives 0.5, the same as the default for other colliders.
        float size = 0.5f;
        if (const auto* sphere = dynamic_cast<const SphereCollider*>(item.collider))
            size = sphere->radius * std::max(std::abs(s.x), std::abs(s.y));
        else if (const auto* box = dynamic_cast<const BoxCollider*>(item.collider))
            size = std::min(box->size.x * std::abs(s.x), box->size.y * std::abs(s.y)) / 2;
        seen_.push_back({objectKey(item.object->id()), item.object->transform().position(), size, 0, item.styleIndex});
    }
    // The comparison below walks two lists in step and needs both in id order. tracked_ already
    // is, being last frame's seen_.
    std::sort(seen_.begin(), seen_.end(), [](const Tracked& a, const Tracked& b) { return a.id < b.id; });
    auto old = tracked_.begin();
    // If the last frame held 3, 5, 8 and this one holds 3, 8, then 3 pairs off, 5 is passed on the
    // way to 8 and reported gone at its last known place, and 8 pairs off.
    for (Tracked& t : seen_) {
        while (old != tracked_.end() && old->id < t.id) {
            const Style& st =
                old->style >= 0 ? theme_.styles[static_cast<std::size_t>(old->style)].style : theme_.fallback;
            if (view_.onScreen(old->at, 40)) feedback_.vanish(st, old->at, std::clamp(old->size, 0.1f, 2.f), now);
            ++old;
        }
        if (old != tracked_.end() && old->id == t.id) {
            const float moved = t.at.x - old->at.x;
            // An object standing still keeps its last direction instead of falling to 0.
            t.dx = std::abs(moved) > 1e-5f ? moved : old->dx;
            ++old;
        }
    }
    // What remains has ids above those seen now. When seen_ is empty, that is the whole old table.
    for (; old != tracked_.end(); ++old) {
        const Style& st = old->style >= 0 ? theme_.styles[static_cast<std::size_t>(old->style)].style : theme_.fallback;
        if (view_.onScreen(old->at, 40)) feedback_.vanish(st, old->at, std::clamp(old->size, 0.1f, 2.f), now);
    }
    // Swapping hands the new list on and keeps both reserved buffers in use, so no memory is
    // taken.
    tracked_.swap(seen_);
}

void SceneRenderer::noteAvatar(double now) {
    if (!avatar_) return;
    const Vec3 at = avatar_->object->transform().position();
    feedback_.avatarAt(at, now);
    if (!avatar_->style->aims) return;
    const auto* line = avatar_->object->getComponent<LineRenderer>();
    if (!line || line->positionCount() < 2) return;
    // The line's end moves only when a tap aims somewhere new.
    const Vec3 end = line->positions.back();
    // Only a change from a known end counts as a tap. The first end after a reset is stored
    // without an effect.
    if (aimKnown_ && (end.x != aimEnd_.x || end.y != aimEnd_.y)) feedback_.tap(at, end, now);
    aimEnd_ = end;
    aimKnown_ = true;
}

// Stars of the interface arrive one after another: each row's (the stars of
// one parent first seen in the same frame) in turn.
void SceneRenderer::noteStars(double now) {
    // Stars already known carry their start time over. The list is built afresh, so a star that
    // was absent for a frame counts as new and pops in again.
    starsSeen_.clear();
    std::uint64_t rowParent = 0;
    int rowPlace = 0;
    for (const GameObject* o : interface_) {
        const auto* image = o->getComponent<Image>();
        if (!image || !image->isLive() || theme_.iconOf(image->sprite) != Icon::Star) continue;
        const auto* rt = o->getComponent<RectTransform>();
        const ScreenRect r = rt ? rt->screenRect() : ScreenRect{};
        // A star scaled to nothing is not entered yet, so its turn is counted from when it first
        // has a size.
        if (!(r.w > 0) || !(r.h > 0) || starsSeen_.size() == starsSeen_.capacity()) continue;
        const std::uint64_t id = objectKey(o->id());
        auto it = std::find_if(stars_.begin(), stars_.end(), [&](const Star& s) { return s.id == id; });
        if (it != stars_.end()) {
            starsSeen_.push_back(*it);
            continue;
        }
        const GameObject* parent = o->parent();
        const std::uint64_t parentId = parent ? objectKey(parent->id()) : 0;
        // Three new stars under one parent with a stagger of 0.2 start at now, now + 0.2 and now +
        // 0.4. Known stars were passed over above and do not take a place.
        rowPlace = parentId == rowParent ? rowPlace + 1 : 0;
        rowParent = parentId;
        starsSeen_.push_back({id, now + theme_.starStagger * static_cast<double>(rowPlace)});
    }
    stars_.swap(starsSeen_);
}

// ---- a frame -----------------------------------------------------------------

void SceneRenderer::draw(Engine& engine, const Overlays& overlays) {
    painter_.beginFrame();
    text_.beginFrame(painter_.density());
    // If observe has already run for this frame, only the lists are rebuilt, so that no event is
    // noted twice.
    if (!observed_ || engine.time().frameCount != observedFrame_) observe(engine);
    else collect(engine);
    now_ = engine.time().realtimeSinceStartup;
    // Read after observe, so that an impact noticed in this frame already shakes it.
    view_.shake = feedback_.shake(now_);

    drawWorld(now_);
    drawInterface(now_);
    // Themed bursts come after the interface and therefore lie over it.
    for (const ParticleSystem* ps : particles_)
        for (const ImpactBurst& impact : theme_.impacts)
            if (ps->gameObject().name() == impact.name) drawBurst(*ps, now_);
    feedback_.drawOver(painter_, view_, now_);
    if (guiPass_) {
        gui_.clear();
        guiPass_(engine, gui_);
        // Deepest first, equal depths in pass order; an insertion sort, since
        // std::stable_sort may take a buffer from the heap every frame.
        for (std::size_t i = 1; i < gui_.size(); ++i)
            for (std::size_t j = i; j > 0 && gui_[j - 1].depth < gui_[j].depth; --j) std::swap(gui_[j - 1], gui_[j]);
        // Each quad covers the full screen, white for the picture named "white" and black for
        // other names.
        for (const GuiQuad& q : gui_)
            painter_.fillRect(0, 0, kScreenWidth, kScreenHeight,
                              q.picture == "white" ? Color{1, 1, 1, q.alpha} : Color{0, 0, 0, q.alpha});
    }
    // Last of the drawing, so pause, advert and exit panels cover the GUI quads too.
    drawOverlays(engine, overlays);
    text_.endFrame();
    sprites_.endFrame();
}

// Gets the picture of a shape at a pixel size, with a painter to make it from the style. Whatever
// changes the picture must be in the key or be fixed for the life of the theme, as the seed is.
Sprite SceneRenderer::sprite(Shape shape, int variant, int w, int h, int style, bool opaque) {
    const Style& s = style >= 0 ? theme_.styles[static_cast<std::size_t>(style)].style : theme_.fallback;
    // The fallback's -1 becomes 0 here, apart from the theme's styles, which start at 1.
    const std::uint64_t key = spriteKey(static_cast<int>(shape), variant, w, h, style + 1);
    return sprites_.get(key, w, h, opaque, [&](Pixels& p) {
        switch (shape) {
            case Shape::Slab: paintSlab(p, s, variant != 0, theme_.seed); break;
            case Shape::Hazard: paintHazard(p, s); break;
            case Shape::Portal: paintPortal(p, s, variant, 6); break;
            case Shape::Coin: paintCoin(p, s); break;
            case Shape::Bubble: paintBubble(p, s); break;
            case Shape::Dart:
                paintDart(p, s);
                if (variant != 0) p.flip();
                break;
            case Shape::Avatar: paintAvatar(p, s); break;
            case Shape::Goal: paintGoal(p, s); break;
            case Shape::Band: paintBand(p, s); break;
            // A shape without a painter here leaves the picture fully transparent.
            default: break;
        }
    });
}

// An angle from 0 to 2 pi that depends on the place alone. Positions are cut to sixteenths of a
// unit, so x = 1.03 becomes 16, and tiny differences within a cell do not alter the angle.
float SceneRenderer::phaseOf(Vec3 p) const {
    return hash01(static_cast<std::int64_t>(std::floor(p.x * 16)), static_cast<std::int64_t>(std::floor(p.y * 16)),
                  theme_.seed) *
           2 * kPi;
}

// ---- the interface ------------------------------------------------------------

void SceneRenderer::drawInterface(double now) {
    // Later objects cover earlier ones. Within one object the image is drawn first, then the
    // slider, then the text, so a label stays readable on its own panel.
    for (GameObject* o : interface_) {
        const auto* rt = o->getComponent<RectTransform>();
        if (!rt) continue;
        const ScreenRect sr = rt->screenRect();
        if (!(sr.w > 0) || !(sr.h > 0)) continue;  // scaled to nothing (a dialog about to pop in)
        if (const auto* image = o->getComponent<Image>(); image && image->isLive())
            drawImage(*o, *image, sr.x, sr.y, sr.w, sr.h, now);
        if (const auto* slider = o->getComponent<Slider>(); slider && slider->isLive()) {
            // A range of 0 to 10 with the value 2.5 fills a quarter of the track. An empty or
            // reversed range gives 0 instead of a division by zero.
            const float span = slider->maxValue - slider->minValue;
            const float f = span > 0 ? std::clamp((slider->value - slider->minValue) / span, 0.f, 1.f) : 0.f;
            const float trackH = sr.h * 0.4f;
            painter_.fillRect(sr.x, sr.y + (sr.h - trackH) / 2, sr.w * f, trackH, Color{0.3f, 0.62f, 1.f, 1});
            painter_.fillCircle({sr.x + sr.w * f, sr.y + sr.h / 2}, sr.h * 0.55f, kWhite);
        }
        if (auto* text = o->getComponent<Text>(); text && text->isLive()) {
            // The ratio of shown to laid-out size is the scale the text must follow: a rect 200
            // wide shown at 100 gives 0.5. A side of 0 counts as unscaled.
            const float sx = rt->width != 0 ? sr.w / rt->width : 1, sy = rt->height != 0 ? sr.h / rt->height : 1;
            text_.draw(shown(text->text), text->fontSize, text->color, text->alignment, sr.x, sr.y, sr.w, sr.h, sx, sy);
        }
    }
}

void SceneRenderer::drawImage(const GameObject& o, const Image& image, float x, float y, float w, float h, double now) {
    const Icon icon = theme_.iconOf(image.sprite);
    if (icon == Icon::Star) drawStar(o, image, x, y, w, h, now);
    else drawIcon(icon, x, y, w, h, image.color);
}

// A star pops in on its turn; an earned one glows. Its lighter rim keeps an
// unearned one in sight on a dark panel.
void SceneRenderer::drawStar(const GameObject& o, const Image& image, float x, float y, float w, float h, double now) {
    const std::uint64_t id = objectKey(o.id());
    const auto it = std::find_if(stars_.begin(), stars_.end(), [&](const Star& s) { return s.id == id; });
    // A star missing from the table gets an age of 1, past both the growth and the landing ring,
    // so it is simply drawn at rest.
    const float age = it == stars_.end() ? 1.f : static_cast<float>(now - it->since);
    if (age < 0) return;  // not its turn yet
    const float grow = age < 0.35f ? easeOutBack(age / 0.35f) : 1.f;
    const float side = std::min(w, h) * grow, cx = x + w / 2, cy = y + h / 2;
    // Earned is read from the colour alone: the image must have the theme's lit colour.
    const bool earned = sameRgb(image.color, theme_.litStar);
    if (earned) {
        // The glow swings between 1.32 and 1.48 times the star's size, about once every 2.1
        // seconds.
        const float pulse = 1.4f + 0.08f * std::sin(static_cast<float>(now) * 3);
        const float g = std::min(w, h) * pulse * grow;
        // The glow's picture has a fixed size whatever the pulse, so one sprite is stretched
        // instead of a new one being painted for each width.
        const auto glowSize = static_cast<int>(std::lround(std::min(w, h) * 1.5f));
        const Sprite glow =
            sprites_.get(spriteKey(kGlowSprite, 0, glowSize, glowSize), glowSize, glowSize, false, paintGlow);
        painter_.blit(glow.texture, nullptr, {cx - g / 2, cy - g / 2, g, g},
                      withAlpha(image.color, 0.55f * image.color.a));
    }
    // Taken from the settled size, not the growing one, for the same reason.
    const auto px = static_cast<int>(std::lround(std::min(w, h)));
    const Sprite body =
        sprites_.get(spriteKey(kStarSprite, 0, px, px), px, px, false, [](Pixels& p) { paintStar(p, false); });
    const Sprite rim =
        sprites_.get(spriteKey(kStarSprite, 1, px, px), px, px, false, [](Pixels& p) { paintStar(p, true); });
    // Without both textures the star is drawn as plain geometry, still at its growing size.
    if (!body.texture || !rim.texture) {
        drawIcon(Icon::Star, cx - side / 2, cy - side / 2, side, side, image.color);
        return;
    }
    const SDL_FRect dst{cx - side / 2, cy - side / 2, side, side};
    painter_.blit(body.texture, nullptr, dst, image.color);
    painter_.blit(rim.texture, nullptr, dst, withAlpha(mix(image.color, kWhite, earned ? 0.55f : 0.4f), image.color.a));
    // The ring begins just before the growth ends at 0.35 and lasts half a second. At age 0.55, u
    // is 0.5: the radius is 0.7 of the side, the width 2 and the alpha 0.4.
    if (earned && age >= 0.3f && age < 0.8f) {
        // A ring where it lands.
        const float u = (age - 0.3f) / 0.5f, r = std::min(w, h) * (0.45f + 0.5f * u);
        painter_.fillRing({cx, cy}, r, r - std::max(1.5f, 4 * (1 - u)), 0, 2 * kPi, withAlpha(kWhite, 0.8f * (1 - u)));
    }
}

void SceneRenderer::drawIcon(Icon icon, float x, float y, float w, float h, Color c) {
    const float cx = x + w / 2, cy = y + h / 2, s = std::min(w, h);
    // This is the painter's own scratch list, which fillCircle clears and refills. A shape built
    // in it must be drawn before a circle is.
    std::vector<SDL_FPoint>& rim = painter_.rim();
    rim.clear();
    if (icon == Icon::Star) {
        // Ten corners alternate between the outer and inner radius, starting at the top because y
        // grows downwards. The centre sees the whole outline, so a fan fills it correctly although
        // it is not convex.
        for (int i = 0; i < 10; ++i) {
            const float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
            const float r = (i % 2 == 0 ? 0.5f : 0.2f) * s;
            rim.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        painter_.fillFan({cx, cy}, rim.data(), static_cast<int>(rim.size()), c);
    } else if (icon == Icon::Heart) {
        // The classic parametric heart, about 32 x 29 units, fitted to the rect.
        const float k = s / 34;
        for (int i = 0; i < 40; ++i) {
            const float t = static_cast<float>(i) * 2 * kPi / 40;
            const float hx = 16 * std::pow(std::sin(t), 3.f);
            const float hy = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            // The curve runs from about 12 above to 17 below its origin, so 2.5 is added to centre
            // it, and the sign turns it upright on a screen whose y grows downwards.
            rim.push_back({cx + hx * k, cy - (hy + 2.5f) * k});
        }
        painter_.fillFan({cx, cy}, rim.data(), static_cast<int>(rim.size()), c);
    } else if (icon == Icon::Lock) {
        // A locked tile: the tile in the image's colour with a padlock on it.
        painter_.fillRect(x, y, w, h, c);
        const Color padlock = mix(c, kWhite, 0.45f);
        // Angles from pi to 2 pi are the upper half here, which makes the shackle; the two small
        // rectangles below lengthen its legs down to the body.
        painter_.fillRing({cx, cy - 0.02f * s}, 0.15f * s, 0.095f * s, kPi, 2 * kPi, padlock);
        painter_.fillRect(cx - 0.15f * s, cy - 0.02f * s, 0.055f * s, 0.06f * s, padlock);
        painter_.fillRect(cx + 0.095f * s, cy - 0.02f * s, 0.055f * s, 0.06f * s, padlock);
        painter_.fillRect(cx - 0.2f * s, cy + 0.03f * s, 0.4f * s, 0.28f * s, padlock);
        // The keyhole is painted in the tile's colour, so it looks cut through the padlock.
        painter_.fillCircle({cx, cy + 0.15f * s}, 0.04f * s, c);
    } else if (icon == Icon::Coin) {
        // A coin's face, for the counter beside it: a disc with a lighter inner rim.
        painter_.fillCircle({cx, cy}, 0.5f * s, c);
        painter_.fillRing({cx, cy}, 0.38f * s, 0.3f * s, 0, 2 * kPi, mix(c, kWhite, 0.5f));
    } else if (icon == Icon::Notes || icon == Icon::NotesStruck) {
        // Two beamed notes, struck through or not.
        const SDL_FPoint head1{x + 0.32f * w, y + 0.74f * h}, head2{x + 0.72f * w, y + 0.66f * h};
        const float r = 0.12f * s, stem = 0.07f * s;
        painter_.fillCircle(head1, r, c);
        painter_.fillCircle(head2, r, c);
        // Half a stem is taken off so that the stem's right edge meets the head's. Both stems are
        // 0.52 of the height, which keeps the beam parallel to the line through the heads.
        const SDL_FPoint top1{head1.x + r - stem / 2, y + 0.22f * h}, top2{head2.x + r - stem / 2, y + 0.14f * h};
        painter_.fillSegment({head1.x + r - stem / 2, head1.y}, top1, stem, c);
        painter_.fillSegment({head2.x + r - stem / 2, head2.y}, top2, stem, c);
        painter_.fillSegment(top1, top2, 0.13f * s, c);
        if (icon == Icon::NotesStruck)
            painter_.fillSegment({x + 0.12f * w, y + 0.12f * h}, {x + 0.88f * w, y + 0.88f * h}, 0.09f * s, c);
    } else {
        // Other icons are plain filled rectangles in the image's colour.
        painter_.fillRect(x, y, w, h, c);
    }
}

// ---- what covers the game ------------------------------------------------------

void SceneRenderer::drawOverlays(Engine& engine, const Overlays& overlays) {
    // The fade comes first, so the panels below stay visible even over a fully faded screen.
    const SceneFade& fade = engine.fade();
    if (fade.active()) {
        const Color c = fade.color();
        painter_.fillRect(0, 0, kScreenWidth, kScreenHeight, withAlpha(c, c.a * std::clamp(fade.alpha(), 0.f, 1.f)));
    }
    const Color light{0.86f, 0.88f, 0.94f, 1}, accent{0.98f, 0.78f, 0.24f, 1};
    // Four bars of thickness e inside the rectangle. They overlap at the corners, where a
    // translucent colour would show twice; the colours passed here are opaque.
    auto frame = [&](float x, float y, float w, float h, float e, Color c) {
        painter_.fillRect(x, y, w, e, c);
        painter_.fillRect(x, y + h - e, w, e, c);
        painter_.fillRect(x, y, e, h, c);
        painter_.fillRect(x + w - e, y, e, h, c);
    };
    if (overlays.paused) {
        painter_.fillRect(0, 0, kScreenWidth, kScreenHeight, Color{0, 0, 0, 0.45f});
        text_.draw(shown("Paused"), 48, kWhite, "center", 0, 430, kScreenWidth, 100, 1, 1);
    }
    if (overlays.advertPlaying) {
        painter_.fillRect(0, 0, kScreenWidth, kScreenHeight, Color{0.04f, 0.04f, 0.08f, 0.92f});
        text_.draw(shown("Advert"), 44, light, "center", 0, 370, kScreenWidth, 70, 1, 1);
        frame(70, 460, 400, 40, 2, light);
        // The bar shrinks with the time left: 7.5 of 30 seconds gives 0.25, or 98 of its 392
        // pixels. An advert of length 0 shows an empty bar.
        const auto share = static_cast<float>(std::clamp(
            overlays.advertSeconds > 0 ? overlays.advertSecondsLeft / overlays.advertSeconds : 0.0, 0.0, 1.0));
        painter_.fillRect(74, 464, 392 * share, 32, accent);
        char left[32];
        const std::string_view unit = shown("s");
        // Rounded up, so 0.2 seconds left still reads 1. The unit is a string_view and need not
        // end in a zero byte, hence the explicit length.
        std::snprintf(left, sizeof left, "%d %.*s",
                      static_cast<int>(std::ceil(std::max(0.0, overlays.advertSecondsLeft))),
                      static_cast<int>(unit.size()), unit.data());
        text_.draw(left, 26, light, "center", 0, 510, kScreenWidth, 50, 1, 1);
        // A close box of width 0 means there is none to draw. The cross is inset by 0.3 of the
        // width on each side.
        if (const ScreenRect& c = overlays.advertClose; c.w > 0) {
            frame(c.x, c.y, c.w, c.h, 2, light);
            const float m = 0.3f * c.w;
            painter_.fillSegment({c.x + m, c.y + m}, {c.x + c.w - m, c.y + c.h - m}, 4, light);
            painter_.fillSegment({c.x + c.w - m, c.y + m}, {c.x + m, c.y + c.h - m}, 4, light);
        }
    }
    // Drawn after the rest, so the question stays on top even during an advert or a pause.
    if (overlays.exitPending) {
        painter_.fillRect(90, 380, 360, 200, Color{0.12f, 0.13f, 0.22f, 0.96f});
        frame(90, 380, 360, 200, 3, accent);
        text_.draw(shown("Quit the game?\nY: quit    N: stay"), 32, kWhite, "center", 100, 390, 340, 180, 1, 1);
    }
}

}  // namespace platform
