#include "platform/render/scene_renderer.h"

#include "platform/render/sdl_memory.h"

#include "platform/core/engine.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"
#include "platform/core/world.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform {

namespace {

enum Kind { kEndPoint, kDoor, kWall, kDeadly, kOther, kElastic, kCoin, kBubble, kDart, kPlayer, kKinds };
// Back to front; the player is drawn after lines and bursts (see drawWorld).
// An elastic line's band is only a tint: what stands in it keeps its colour.
constexpr int kBackKinds[] = {kEndPoint, kElastic, kDoor, kWall, kDeadly, kOther, kCoin, kBubble, kDart};

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint64_t kTextIdleFrames = 600;  // a hidden text keeps its texture this long

Uint8 byte(float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); }
SDL_Color toSdl(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }
Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}
constexpr Color kWhite{1, 1, 1, 1};

// Edges for a curve `length` long, one per `step`, from `least` to `most`.
// Scene sizes can be near a float's largest (or overflow to infinity on the
// way to the screen), far past what an int holds: count in floats first.
int edges(float length, float step, int least, int most) {
    const float n = length / step;
    if (!(n > static_cast<float>(least))) return least;  // NaN too
    if (n >= static_cast<float>(most)) return most;
    return static_cast<int>(n);
}

int kindOf(const GameObject& o, const Collider& c) {
    if (o.compareTag("Player")) return kPlayer;
    if (o.compareTag("terminalpoint")) return kEndPoint;
    if (o.compareTag("door")) return kDoor;
    if (o.compareTag("coin")) return kCoin;
    if (o.compareTag("dart")) return kDart;
    if (o.compareTag("bubble")) return kBubble;
    if (o.compareTag("elastic")) return kElastic;
    if (c.isTrigger) return -1;  // other triggers are invisible volumes
    if (o.layer() == 8) return kWall;
    if (o.layer() == 9) return kDeadly;
    return kOther;
}

// A repeatable spread for a burst's particles.
std::uint64_t mixBits(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

float unit(std::uint64_t bits) { return static_cast<float>(bits & 0xffff) / 65535.f; }

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, std::string fontPath)
    : renderer_(renderer), fontPath_(std::move(fontPath)) {
    installSdlMemory();
    if (TTF_Init() != 0) {
        error_ = std::string("no text drawing: ") + TTF_GetError();
        return;
    }
    ttf_ = true;
    if (!font(32)) error_ = "no text drawing: cannot open the font " + fontPath_ + ": " + TTF_GetError();
    items_.reserve(512);
    vertices_.reserve(512);
    rim_.reserve(64);
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::string_view(info.name) == "software" &&
                (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
}

SceneRenderer::~SceneRenderer() {
    if (scratch_) SDL_DestroyTexture(scratch_);
    for (auto& [id, e] : texts_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    for (auto& e : overlayTexts_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    if (font_) TTF_CloseFont(font_);
    if (ttf_) TTF_Quit();
}

_TTF_Font* SceneRenderer::font(int pixels) {
    pixels = std::clamp(pixels, 1, 512);
    if (!ttf_) return nullptr;
    // One face, opened once (each opening parses the font file again); a
    // size change only scales it. A failure is kept, so it is not tried every frame.
    if (!fontTried_) {
        fontTried_ = true;
        font_ = TTF_OpenFontIndex(fontPath_.c_str(), pixels, 0);
        fontPixels_ = pixels;
    }
    if (font_ && pixels != fontPixels_ && TTF_SetFontSize(font_, pixels) == 0) fontPixels_ = pixels;
    return font_;
}

SDL_FPoint SceneRenderer::toScreen(Vec3 p) const {
    return {kScreenWidth / 2 + (p.x - eye_.x) * ppu_, kScreenHeight / 2 - (p.y - eye_.y) * ppu_};
}

// ---- frame ----------------------------------------------------------------

void SceneRenderer::noteBurst(const ParticleSystem& ps, double now) {
    Burst& b = bursts_[ps.id().pack()];
    if (b.plays != ps.plays()) {
        b.plays = ps.plays();
        b.start = now;
    }
}

void SceneRenderer::observe(Engine& engine) {
    const double now = engine.time().time;
    engine.world().forEachActiveObject([&](GameObject& o) {
        if (auto* ps = o.getComponent<ParticleSystem>(); ps && ps->isLive()) noteBurst(*ps, now);
    });
    World& world = engine.world();
    for (auto it = bursts_.begin(); it != bursts_.end();)
        it = world.component(ComponentId::unpack(it->first)) ? std::next(it) : bursts_.erase(it);
}

void SceneRenderer::collect(Engine& engine) {
    items_.clear();
    lines_.clear();
    particles_.clear();
    interface_.clear();
    decor_.clear();
    const Camera* camera = nullptr;
    engine.world().forEachActiveObject([&](GameObject& o) {
        for (const auto& c : o.components()) {
            Component* comp = c.get();
            if (!comp->isLive()) continue;
            if (auto* col = dynamic_cast<Collider*>(comp)) {
                const int kind = kindOf(o, *col);
                if (kind >= 0) items_.push_back({&o, col, kind});
            } else if (auto* line = dynamic_cast<LineRenderer*>(comp)) {
                if (line->positionCount() >= 2) lines_.push_back(line);
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
                particles_.push_back(ps);
            } else if (dynamic_cast<RectTransform*>(comp)) {
                interface_.push_back(&o);
            } else if (dynamic_cast<Image*>(comp) && !o.getComponent<RectTransform>()) {
                decor_.push_back(&o);
            } else if (auto* cam = dynamic_cast<Camera*>(comp); cam && !camera) {
                camera = cam;
            }
        }
    });
    eye_ = camera ? camera->transform().position() : Vec3{};
    const float half = camera && camera->orthographicSize > 0 ? camera->orthographicSize : 6.f;
    ppu_ = (kScreenHeight / 2) / half;
    background_ = camera ? camera->backgroundColor : Color{0.1f, 0.1f, 0.15f, 1};
}

void SceneRenderer::draw(Engine& engine, const Overlays& overlays) {
    ++frame_;
    float sx = 1, sy = 1;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    density_ = std::clamp(std::min(sx, sy), 0.25f, 8.f);

    collect(engine);
    const double now = engine.time().time;
    for (const ParticleSystem* ps : particles_) noteBurst(*ps, now);

    const SDL_Color bg = toSdl(background_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);

    drawWorld(engine);
    drawInterface(engine);
    if (guiPass_) {
        gui_.clear();
        guiPass_(engine, gui_);
        // Deepest first, equal depths in pass order; an insertion sort, since
        // std::stable_sort may take a buffer from the heap every frame.
        for (std::size_t i = 1; i < gui_.size(); ++i)
            for (std::size_t j = i; j > 0 && gui_[j - 1].depth < gui_[j].depth; --j) std::swap(gui_[j - 1], gui_[j]);
        for (const GuiQuad& q : gui_)
            fillRect(0, 0, kScreenWidth, kScreenHeight,
                     q.picture == "white" ? Color{1, 1, 1, q.alpha} : Color{0, 0, 0, q.alpha});
    }
    drawOverlays(engine, overlays);

    // Textures of texts that are gone, or hidden for long, are let go.
    World& world = engine.world();
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (world.component(ComponentId::unpack(it->first)) && frame_ - it->second.lastFrame <= kTextIdleFrames) {
            ++it;
            continue;
        }
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = texts_.erase(it);
    }
    for (auto it = bursts_.begin(); it != bursts_.end();)
        it = world.component(ComponentId::unpack(it->first)) ? std::next(it) : bursts_.erase(it);
}

// ---- world ----------------------------------------------------------------

void SceneRenderer::drawWorld(Engine& engine) {
    for (const GameObject* o : decor_) drawDecor(*o);
    for (int kind : kBackKinds)
        for (const WorldItem& item : items_)
            if (item.kind == kind) drawCollider(item);
    for (const LineRenderer* line : lines_) drawLine(*line);
    const double now = engine.time().time;
    for (const ParticleSystem* ps : particles_) drawBurst(*ps, now);
    for (const WorldItem& item : items_)
        if (item.kind == kPlayer) drawCollider(item);
}

// A soft cloud of three circles, one world unit wide at scale 1, in the
// image's colour; anything else drawn as a plain disc.
void SceneRenderer::drawDecor(const GameObject& o) {
    const auto* image = o.getComponent<Image>();
    if (!image) return;
    const Transform& t = o.transform();
    const Vec3 s = t.lossyScale();
    const float unit = std::max(std::abs(s.x), std::abs(s.y)) * ppu_;
    const SDL_FPoint c = toScreen(t.position());
    if (c.x + unit < 0 || c.x - unit > kScreenWidth || c.y + unit < 0 || c.y - unit > kScreenHeight) return;
    if (image->sprite == "cloud") {
        fillCircle({c.x - unit * 0.28f, c.y + unit * 0.06f}, unit * 0.26f, image->color);
        fillCircle({c.x + unit * 0.26f, c.y + unit * 0.08f}, unit * 0.24f, image->color);
        fillCircle({c.x, c.y - unit * 0.08f}, unit * 0.32f, image->color);
    } else {
        fillCircle(c, unit * 0.5f, image->color);
    }
}

void SceneRenderer::drawCollider(const WorldItem& item) {
    const Transform& t = item.object->transform();
    const Collider& col = *item.collider;

    if (const auto* sphere = dynamic_cast<const SphereCollider*>(&col)) {
        const Vec3 s = t.lossyScale();
        const float r = sphere->radius * std::max(std::abs(s.x), std::abs(s.y)) * ppu_;
        const SDL_FPoint c = toScreen(t.transformPoint(col.center));
        if (c.x + r < 0 || c.x - r > kScreenWidth || c.y + r < 0 || c.y - r > kScreenHeight) return;
        switch (item.kind) {
            case kCoin:
                fillCircle(c, r, palette::kCoin);
                fillCircle(c, r * 0.62f, palette::kCoinInner);
                break;
            case kBubble:
                fillRing(c, r, r * 0.84f, 0, 2 * kPi, palette::kBubble);
                fillCircle({c.x - r * 0.38f, c.y - r * 0.38f}, r * 0.16f, kWhite);
                break;
            case kPlayer: fillCircle(c, r, palette::kPlayer); break;
            case kWall: fillCircle(c, r, palette::kWall); break;
            case kDeadly: fillCircle(c, r, palette::kDeadly); break;
            case kDart: fillCircle(c, r, palette::kDart); break;
            case kElastic: fillCircle(c, r, palette::kElasticZone); break;
            case kDoor: fillRing(c, r, r * 0.8f, 0, 2 * kPi, palette::kDoor); break;
            case kEndPoint: fillCircle(c, r, palette::kEndPoint); break;
            default: fillCircle(c, r, palette::kOther); break;
        }
        return;
    }
    const auto* box = dynamic_cast<const BoxCollider*>(&col);
    if (!box) return;
    const float hx = box->size.x / 2, hy = box->size.y / 2;
    SDL_FPoint q[4];
    const Vec3 local[4] = {{-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}, {-hx, -hy, 0}};
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (int i = 0; i < 4; ++i) {
        q[i] = toScreen(t.transformPoint(col.center + local[i]));
        minX = std::min(minX, q[i].x);
        maxX = std::max(maxX, q[i].x);
        minY = std::min(minY, q[i].y);
        maxY = std::max(maxY, q[i].y);
    }
    if (maxX < 0 || minX > kScreenWidth || maxY < 0 || minY > kScreenHeight) return;
    // Most boxes are not turned: those are plain rectangles, which the
    // software renderer fills (and blends) without a triangle path.
    const bool aligned = (std::abs(q[0].y - q[1].y) < 0.05f && std::abs(q[0].x - q[3].x) < 0.05f) ||
                         (std::abs(q[0].x - q[1].x) < 0.05f && std::abs(q[0].y - q[3].y) < 0.05f);
    const float x = minX, y = minY, w = maxX - minX, h = maxY - minY;
    auto inset = [&](float by, Color c) {
        if (w > 2 * by && h > 2 * by) fillRect(x + by, y + by, w - 2 * by, h - 2 * by, c);
    };
    auto mid = [&](int a, int b) { return SDL_FPoint{(q[a].x + q[b].x) / 2, (q[a].y + q[b].y) / 2}; };

    switch (item.kind) {
        case kPlayer:
            if (!aligned) return fillQuad(q, palette::kPlayer);
            fillRect(x, y, w, h, kWhite);
            inset(std::max(1.5f, std::min(w, h) * 0.09f), palette::kPlayer);
            break;
        case kWall:
            if (!aligned) return fillQuad(q, palette::kWall);
            fillRect(x, y, w, h, palette::kWallEdge);
            if (w <= h) fillRect(x + 3, y, std::max(0.f, w - 6), h, palette::kWall);
            else fillRect(x, y + 3, w, std::max(0.f, h - 6), palette::kWall);
            break;
        case kDeadly:
            if (!aligned) return fillQuad(q, palette::kDeadly);
            fillRect(x, y, w, h, mix(palette::kDeadly, Color{0.35f, 0.02f, 0.08f, 1}, 0.55f));
            inset(3, palette::kDeadly);
            break;
        case kEndPoint: {
            if (!aligned) return fillQuad(q, palette::kEndPoint);
            fillRect(x, y, w, h, palette::kEndPoint);
            const Color edge = withAlpha(palette::kEndPoint, 1);
            fillRect(x, y, w, 3, edge);
            fillRect(x, y + h - 3, w, 3, edge);
            break;
        }
        case kDoor: {
            if (!aligned) return fillQuad(q, palette::kDoor);
            fillRect(x, y, w, h, withAlpha(palette::kDoor, 0.3f));
            const float e = std::max(2.f, std::min(w, h) * 0.1f);
            fillRect(x, y, w, e, palette::kDoor);
            fillRect(x, y + h - e, w, e, palette::kDoor);
            fillRect(x, y, e, h, palette::kDoor);
            fillRect(x + w - e, y, e, h, palette::kDoor);
            // An arrow pointing down: a door sends the box back, it is no prize.
            const float cx = x + w / 2, s = std::min(w, h);
            const float top = y + h / 2 - s * 0.26f, neck = y + h / 2 + s * 0.02f;
            fillRect(cx - s * 0.08f, top, s * 0.16f, neck - top, palette::kDoor);
            const SDL_FPoint head[4] = {{cx - s * 0.26f, neck}, {cx + s * 0.26f, neck}, {cx, y + h / 2 + s * 0.3f},
                                        {cx, y + h / 2 + s * 0.3f}};
            fillQuad(head, palette::kDoor);
            break;
        }
        case kDart: {
            // A diamond along the box's long side: reads as a pointed dart.
            const SDL_FPoint d[4] = {mid(0, 1), mid(1, 2), mid(2, 3), mid(3, 0)};
            fillQuad(d, palette::kDart);
            break;
        }
        case kCoin: fillCircle({x + w / 2, y + h / 2}, std::min(w, h) / 2, palette::kCoin); break;
        case kBubble: fillRing({x + w / 2, y + h / 2}, std::min(w, h) / 2, std::min(w, h) * 0.42f, 0, 2 * kPi, palette::kBubble); break;
        // Only where the line catches: the line itself is its line renderer.
        case kElastic:
            if (!aligned) return fillQuad(q, palette::kElasticZone);
            fillRect(x, y, w, h, palette::kElasticZone);
            break;
        default:
            if (!aligned) return fillQuad(q, palette::kOther);
            fillRect(x, y, w, h, palette::kOther);
            break;
    }
}

void SceneRenderer::drawLine(const LineRenderer& line) {
    const float width = std::max(2.f, line.width * ppu_);
    for (std::size_t i = 1; i < line.positions.size(); ++i)
        fillSegment(toScreen(line.positions[i - 1]), toScreen(line.positions[i]), width, line.color);
}

void SceneRenderer::drawBurst(const ParticleSystem& ps, double now) {
    if (!ps.isPlaying() || ps.duration <= 0 || ps.count <= 0) return;
    const auto it = bursts_.find(ps.id().pack());
    if (it == bursts_.end()) return;
    const float age = static_cast<float>(now - it->second.start);
    const float life = std::clamp(age / ps.duration, 0.f, 1.f);
    if (life >= 1) return;
    const Vec3 origin = ps.transform().position();
    const ObjectId oid = ps.gameObject().id();
    const std::uint64_t seed = mixBits((std::uint64_t{oid.generation} << 32 | oid.index) ^
                                       (static_cast<std::uint64_t>(it->second.plays) << 48));
    const float travel = age * (1 - 0.5f * life);  // slows down as it spreads
    const Color c = withAlpha(ps.color, ps.color.a * (1 - life));
    const int count = std::min(ps.count, 500);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t bits = mixBits(seed + static_cast<std::uint64_t>(i));
        const float angle = unit(bits) * 2 * kPi;
        const float speed = 2.f + 4.f * unit(bits >> 16);
        const float size = (0.1f + 0.14f * unit(bits >> 32)) * (1 - 0.5f * life) * ppu_;
        const SDL_FPoint p = toScreen(origin + Vec3{std::cos(angle), std::sin(angle), 0} * (speed * travel));
        fillRect(p.x - size / 2, p.y - size / 2, size, size, c);
    }
}

// ---- interface --------------------------------------------------------------

void SceneRenderer::drawInterface(Engine&) {
    for (GameObject* o : interface_) {
        const auto* rt = o->getComponent<RectTransform>();
        if (!rt) continue;
        const ScreenRect sr = rt->screenRect();
        if (!(sr.w > 0) || !(sr.h > 0)) continue;  // scaled to nothing (a dialog about to pop in)
        if (const auto* image = o->getComponent<Image>(); image && image->isLive()) {
            if (image->sprite.empty()) fillRect(sr.x, sr.y, sr.w, sr.h, image->color);
            else drawSprite(image->sprite, sr.x, sr.y, sr.w, sr.h, image->color);
        }
        if (const auto* slider = o->getComponent<Slider>(); slider && slider->isLive()) {
            const float span = slider->maxValue - slider->minValue;
            const float f = span > 0 ? std::clamp((slider->value - slider->minValue) / span, 0.f, 1.f) : 0.f;
            const float trackH = sr.h * 0.4f;
            fillRect(sr.x, sr.y + (sr.h - trackH) / 2, sr.w * f, trackH, Color{0.3f, 0.62f, 1.f, 1});
            fillCircle({sr.x + sr.w * f, sr.y + sr.h / 2}, sr.h * 0.55f, kWhite);
        }
        if (auto* text = o->getComponent<Text>(); text && text->isLive()) {
            const float sx = rt->width != 0 ? sr.w / rt->width : 1, sy = rt->height != 0 ? sr.h / rt->height : 1;
            drawText(texts_[text->id().pack()], text->text, text->fontSize, text->color, text->alignment, sr.x, sr.y,
                     sr.w, sr.h, sx, sy);
        }
    }
}

void SceneRenderer::drawSprite(const std::string& sprite, float x, float y, float w, float h, Color c) {
    const float cx = x + w / 2, cy = y + h / 2, s = std::min(w, h);
    rim_.clear();
    if (sprite == "star") {
        for (int i = 0; i < 10; ++i) {
            const float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
            const float r = (i % 2 == 0 ? 0.5f : 0.2f) * s;
            rim_.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        fillFan({cx, cy}, rim_.data(), static_cast<int>(rim_.size()), c);
    } else if (sprite == "heart") {
        // The classic parametric heart, about 32 x 29 units, fitted to the rect.
        const float k = s / 34;
        for (int i = 0; i < 40; ++i) {
            const float t = static_cast<float>(i) * 2 * kPi / 40;
            const float hx = 16 * std::pow(std::sin(t), 3.f);
            const float hy = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            rim_.push_back({cx + hx * k, cy - (hy + 2.5f) * k});
        }
        fillFan({cx, cy}, rim_.data(), static_cast<int>(rim_.size()), c);
    } else if (sprite == "lock") {
        // A locked tile: the tile in the image's colour with a padlock on it.
        fillRect(x, y, w, h, c);
        const Color icon = mix(c, kWhite, 0.45f);
        fillRing({cx, cy - 0.02f * s}, 0.15f * s, 0.095f * s, kPi, 2 * kPi, icon);
        fillRect(cx - 0.15f * s, cy - 0.02f * s, 0.055f * s, 0.06f * s, icon);
        fillRect(cx + 0.095f * s, cy - 0.02f * s, 0.055f * s, 0.06f * s, icon);
        fillRect(cx - 0.2f * s, cy + 0.03f * s, 0.4f * s, 0.28f * s, icon);
        fillCircle({cx, cy + 0.15f * s}, 0.04f * s, c);
    } else if (sprite == "music_on" || sprite == "music_off") {
        // Two beamed notes; "off" is struck through.
        const SDL_FPoint head1{x + 0.32f * w, y + 0.74f * h}, head2{x + 0.72f * w, y + 0.66f * h};
        const float r = 0.12f * s, stem = 0.07f * s;
        fillCircle(head1, r, c);
        fillCircle(head2, r, c);
        const SDL_FPoint top1{head1.x + r - stem / 2, y + 0.22f * h}, top2{head2.x + r - stem / 2, y + 0.14f * h};
        fillSegment({head1.x + r - stem / 2, head1.y}, top1, stem, c);
        fillSegment({head2.x + r - stem / 2, head2.y}, top2, stem, c);
        fillSegment(top1, top2, 0.13f * s, c);
        if (sprite == "music_off") fillSegment({x + 0.12f * w, y + 0.12f * h}, {x + 0.88f * w, y + 0.88f * h}, 0.09f * s, c);
    } else {
        fillRect(x, y, w, h, c);
    }
}

// Views, not strings: the overlays' fixed and formatted texts make no copy each frame.
void SceneRenderer::drawText(TextEntry& e, std::string_view text, int size, Color c, std::string_view align,
                             float x, float y, float w, float h, float sx, float sy) {
    if (text.empty() || size <= 0 || !(sx > 0) || !(sy > 0) || c.a <= 0) return;
    const int pixels = static_cast<int>(std::lround(static_cast<float>(size) * density_));
    TTF_Font* f = font(pixels);
    if (!f) return;
    const SDL_Color sc = toSdl(c);
    const std::uint32_t rgb = std::uint32_t{sc.r} << 16 | std::uint32_t{sc.g} << 8 | sc.b;
    const int wrap = std::max(1, static_cast<int>(std::lround(w / sx * density_)));
    e.lastFrame = frame_;
    if (!e.texture || e.size != pixels || e.rgb != rgb || e.wrap != wrap || e.density != density_ || e.text != text) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
        e.text = text;
        e.size = pixels;
        e.rgb = rgb;
        e.wrap = wrap;
        e.density = density_;
        TTF_SetFontWrappedAlign(f, align == "left"    ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == "right" ? TTF_WRAPPED_ALIGN_RIGHT
                                                      : TTF_WRAPPED_ALIGN_CENTER);
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(f, e.text.c_str(), SDL_Color{sc.r, sc.g, sc.b, 255},
                                                              static_cast<Uint32>(wrap));
        ++textRenders_;
        if (!surface) return;
        e.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        e.w = surface->w;
        e.h = surface->h;
        SDL_FreeSurface(surface);
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    if (!e.texture) return;
    SDL_SetTextureAlphaMod(e.texture, sc.a);
    const float dw = static_cast<float>(e.w) / density_ * sx, dh = static_cast<float>(e.h) / density_ * sy;
    const float dx = align == "left" ? x : align == "right" ? x + w - dw : x + (w - dw) / 2;
    const SDL_FRect dst{dx, y + (h - dh) / 2, dw, dh};
    SDL_RenderCopyF(renderer_, e.texture, nullptr, &dst);
}

// ---- what covers the game ------------------------------------------------------

void SceneRenderer::drawOverlays(Engine& engine, const Overlays& overlays) {
    const SceneFade& fade = engine.fade();
    if (fade.active()) {
        const Color c = fade.color();
        fillRect(0, 0, kScreenWidth, kScreenHeight, withAlpha(c, c.a * std::clamp(fade.alpha(), 0.f, 1.f)));
    }
    const Color light{0.86f, 0.88f, 0.94f, 1}, accent{0.98f, 0.78f, 0.24f, 1};
    auto frame = [&](float x, float y, float w, float h, float e, Color c) {
        fillRect(x, y, w, e, c);
        fillRect(x, y + h - e, w, e, c);
        fillRect(x, y, e, h, c);
        fillRect(x + w - e, y, e, h, c);
    };
    if (overlays.paused) {
        fillRect(0, 0, kScreenWidth, kScreenHeight, Color{0, 0, 0, 0.45f});
        drawText(overlayTexts_[0], "Paused", 48, kWhite, "center", 0, 430, kScreenWidth, 100, 1, 1);
    }
    if (overlays.advertPlaying) {
        fillRect(0, 0, kScreenWidth, kScreenHeight, Color{0.04f, 0.04f, 0.08f, 0.92f});
        drawText(overlayTexts_[1], "Advert", 44, light, "center", 0, 370, kScreenWidth, 70, 1, 1);
        frame(70, 460, 400, 40, 2, light);
        const auto share = static_cast<float>(
            std::clamp(overlays.advertSeconds > 0 ? overlays.advertSecondsLeft / overlays.advertSeconds : 0.0, 0.0, 1.0));
        fillRect(74, 464, 392 * share, 32, accent);
        char left[32];
        std::snprintf(left, sizeof left, "%d s  -  tap to close",
                      static_cast<int>(std::ceil(std::max(0.0, overlays.advertSecondsLeft))));
        drawText(overlayTexts_[2], left, 26, light, "center", 0, 510, kScreenWidth, 50, 1, 1);
    }
    if (overlays.exitPending) {
        fillRect(90, 380, 360, 200, Color{0.12f, 0.13f, 0.22f, 0.96f});
        frame(90, 380, 360, 200, 3, accent);
        drawText(overlayTexts_[3], "Quit the game?\nY: quit    N: stay", 32, kWhite, "center", 100, 390, 340, 180, 1, 1);
    }
}

// ---- primitives ---------------------------------------------------------------

void SceneRenderer::fillRect(float x, float y, float w, float h, Color c) {
    if (!(w > 0) || !(h > 0) || c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    SDL_SetRenderDrawBlendMode(renderer_, s.a < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    const SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &r);
}

void SceneRenderer::flushGeometry(Color c) {
    if (vertices_.empty()) return;
    if (c.a < 1 && blendThroughScratch()) {
        vertices_.clear();
        return;
    }
    SDL_SetRenderDrawBlendMode(renderer_, c.a < 1 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    vertices_.clear();
}

// SDL's software renderer blends each triangle through a temporary surface
// of its own (four heap blocks a triangle, a hundred and more a frame). The
// shape is drawn opaque, alpha and all, into a screen-sized texture kept for
// this, over a cleared rectangle around it, and that rectangle is blended
// onto the screen in one copy: the same blend, once per pixel. False (the
// caller draws it as before) for other renderers, or at another scale.
bool SceneRenderer::blendThroughScratch() {
    if (!software_ || density_ != 1) return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
    if (!scratch_ || scratchW_ != w || scratchH_ != h) {
        if (scratch_) SDL_DestroyTexture(scratch_);
        scratch_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        scratchW_ = w;
        scratchH_ = h;
        if (!scratch_) return false;
        SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    }
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const SDL_Vertex& v : vertices_) {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    // Clamped as floats first: a shape scaled far past the screen has corners
    // no int can hold.
    const auto pixel = [](float v, int limit) {
        if (!(v > 0)) return 0;  // NaN too
        return v < static_cast<float>(limit) ? static_cast<int>(v) : limit;
    };
    const int x0 = pixel(std::floor(minX) - 1, w);
    const int y0 = pixel(std::floor(minY) - 1, h);
    const int x1 = pixel(std::ceil(maxX) + 1, w);
    const int y1 = pixel(std::ceil(maxY) + 1, h);
    if (x1 <= x0 || y1 <= y0) return true;  // off the screen
    const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    if (SDL_SetRenderTarget(renderer_, scratch_) != 0) return false;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderFillRect(renderer_, &area);
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()), nullptr, 0);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scratch_, &area, &area);
    return true;
}

void SceneRenderer::fillFan(SDL_FPoint centre, const SDL_FPoint* rim, int n, Color c) {
    if (n < 3 || c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    for (int i = 0; i < n; ++i) {
        vertices_.push_back({centre, s, {0, 0}});
        vertices_.push_back({rim[i], s, {0, 0}});
        vertices_.push_back({rim[(i + 1) % n], s, {0, 0}});
    }
    flushGeometry(c);
}

void SceneRenderer::fillQuad(const SDL_FPoint (&p)[4], Color c) {
    if (c.a <= 0) return;
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back({p[i], s, {0, 0}});
    flushGeometry(c);
}

void SceneRenderer::fillCircle(SDL_FPoint centre, float radius, Color c) {
    if (!(radius > 0)) return;
    const int n = edges(radius, 1.5f, 12, 48);
    rim_.clear();
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 2 * kPi / static_cast<float>(n);
        rim_.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    fillFan(centre, rim_.data(), n, c);
}

void SceneRenderer::fillRing(SDL_FPoint centre, float outer, float inner, float from, float to, Color c) {
    if (!(outer > inner) || c.a <= 0) return;
    const int n = edges(outer * (to - from), 6.f, 8, 64);
    const SDL_Color s = toSdl(c);
    vertices_.clear();
    auto at = [&](float r, int i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        return SDL_FPoint{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    };
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint o0 = at(outer, i), o1 = at(outer, i + 1), i0 = at(inner, i), i1 = at(inner, i + 1);
        for (SDL_FPoint p : {o0, o1, i1, o0, i1, i0}) vertices_.push_back({p, s, {0, 0}});
    }
    flushGeometry(c);
}

void SceneRenderer::fillSegment(SDL_FPoint a, SDL_FPoint b, float width, Color c) {
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 1e-3f)) return;
    const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    const SDL_FPoint q[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    fillQuad(q, c);
}

}  // namespace platform
