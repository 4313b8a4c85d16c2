// The desktop window: real time, mouse and keyboard, and a plain drawing of
// the scene (colliders, lines and interface rectangles) until the full
// presentation layer draws it properly.
#include "app/session.h"
#include "platform/core/physics_components.h"
#include "platform/core/ui_components.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

SDL_Color toSdl(platform::Color c) {
    auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

void draw(SDL_Renderer* r, platform::World& world) {
    const platform::Camera* camera = nullptr;
    world.forEachActiveObject([&](platform::GameObject& o) {
        if (auto* c = o.getComponent<platform::Camera>(); c && c->isLive() && !camera) camera = c;
    });
    const platform::Vec3 eye = camera ? camera->transform().position() : platform::Vec3{};
    const float ppu = (kScreenHeight / 2) / (camera ? camera->orthographicSize : 6.f);
    auto toScreen = [&](platform::Vec3 p) {
        return SDL_FPoint{kScreenWidth / 2 + (p.x - eye.x) * ppu, kScreenHeight / 2 - (p.y - eye.y) * ppu};
    };

    const SDL_Color bg = toSdl(camera ? camera->backgroundColor : platform::Color{0.1f, 0.1f, 0.15f, 1});
    SDL_SetRenderDrawColor(r, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);

    world.forEachActiveObject([&](platform::GameObject& o) {
        if (auto* box = o.getComponent<platform::BoxCollider>(); box && box->isLive()) {
            const platform::Vec3 s = platform::Vec3::scale(box->size, o.transform().lossyScale());
            const SDL_FPoint c = toScreen(o.transform().position());
            const SDL_FRect rect{c.x - s.x * ppu / 2, c.y - s.y * ppu / 2, s.x * ppu, s.y * ppu};
            const bool player = o.compareTag("Player");
            const bool trigger = box->isTrigger;
            SDL_SetRenderDrawColor(r, player ? 255 : 200, player ? 210 : 200, trigger ? 90 : 210, trigger ? 120 : 255);
            if (trigger) SDL_RenderDrawRectF(r, &rect);
            else SDL_RenderFillRectF(r, &rect);
        }
        if (auto* line = o.getComponent<platform::LineRenderer>(); line && line->isLive() && line->positionCount() >= 2) {
            const SDL_Color lc = toSdl(line->color);
            SDL_SetRenderDrawColor(r, lc.r, lc.g, lc.b, lc.a);
            for (int i = 1; i < line->positionCount(); ++i) {
                const SDL_FPoint a = toScreen(line->positions[static_cast<std::size_t>(i - 1)]);
                const SDL_FPoint b = toScreen(line->positions[static_cast<std::size_t>(i)]);
                SDL_RenderDrawLineF(r, a.x, a.y, b.x, b.y);
            }
        }
    });
    world.forEachActiveObject([&](platform::GameObject& o) {
        auto* rect = o.getComponent<platform::RectTransform>();
        auto* image = o.getComponent<platform::Image>();
        if (!rect || !image || !image->isLive()) return;
        const auto sr = rect->screenRect();
        const SDL_Color c = toSdl(image->color);
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
        const SDL_FRect fr{sr.x, sr.y, sr.w, sr.h};
        SDL_RenderFillRectF(r, &fr);
    });
}

// What covers the game: the scene fade, the SDK's advert (a bar runs out
// while it plays) and its exit question (a box; Y or N answers it).
void drawOverlays(SDL_Renderer* r, Session& session) {
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    const platform::SceneFade& fade = session.engine().fade();
    if (fade.active()) {
        const SDL_Color c = toSdl(fade.color());
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, static_cast<Uint8>(std::clamp(fade.alpha(), 0.f, 1.f) * 255));
        SDL_RenderFillRectF(r, nullptr);
    }
    platform::SdkStandIn& sdk = session.sdk();
    if (sdk.advertPlaying()) {
        SDL_SetRenderDrawColor(r, 10, 10, 20, 235);
        SDL_RenderFillRectF(r, nullptr);
        const SDL_FRect frame{70, 460, 400, 40};
        SDL_SetRenderDrawColor(r, 200, 200, 210, 255);
        SDL_RenderDrawRectF(r, &frame);
        const auto share = static_cast<float>(std::clamp(sdk.advertSecondsLeft() / 3.0, 0.0, 1.0));
        const SDL_FRect left{72, 462, 396 * share, 36};
        SDL_SetRenderDrawColor(r, 250, 200, 60, 255);
        SDL_RenderFillRectF(r, &left);
    }
    if (sdk.exitPending()) {
        const SDL_FRect box{90, 380, 360, 200};
        SDL_SetRenderDrawColor(r, 30, 34, 56, 240);
        SDL_RenderFillRectF(r, &box);
        SDL_SetRenderDrawColor(r, 250, 200, 60, 255);
        SDL_RenderDrawRectF(r, &box);
    }
}

}  // namespace

int runWindow(const RunOptions& options) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch must not also count as a click
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velnor: no window (%s); running headless instead\n", SDL_GetError());
        return runHeadless(options);
    }
    std::string error;
    auto session = Session::open(options, false, error);
    if (!session) {
        std::fprintf(stderr, "velnor: %s\n", error.c_str());
        SDL_Quit();
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("Velnor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "velnor: no window (%s)\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    SDL_RenderSetLogicalSize(renderer, static_cast<int>(kScreenWidth), static_cast<int>(kScreenHeight));

    auto& engine = session->engine();
    int code = 0;
    if (!engine.loadSceneNow(options.scene)) code = 2;
    Uint64 last = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    bool running = code == 0;
    while (running && !session->app().quitRequested()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            using Kind = platform::InputEvent::Kind;
            switch (ev.type) {
                case SDL_QUIT: running = false; break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // The SDK's advert covers the game: a click closes it early.
                    if (session->sdk().advertPlaying()) {
                        if (ev.type == SDL_MOUSEBUTTONDOWN) session->sdk().closeAdvertEarly();
                        break;
                    }
                    if (ev.button.button == SDL_BUTTON_LEFT && ev.button.which != SDL_TOUCH_MOUSEID)
                        engine.input().queue({ev.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp,
                                              static_cast<float>(ev.button.x), static_cast<float>(ev.button.y), {}});
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: {
                    if (ev.key.repeat) break;
                    // The SDK's exit question: Y (or Enter) quits, N goes on.
                    if (session->sdk().exitPending() && ev.type == SDL_KEYDOWN) {
                        const auto key = ev.key.keysym.sym;
                        if (key == SDLK_y || key == SDLK_RETURN) session->sdk().answerExit(true);
                        else if (key == SDLK_n) session->sdk().answerExit(false);
                        if (key == SDLK_y || key == SDLK_RETURN || key == SDLK_n) break;
                    }
                    const auto kind = ev.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
                    if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK)
                        engine.input().queue({kind, 0, 0, platform::KeyCode::Escape});
                    else if (ev.key.keysym.sym == SDLK_LSHIFT)
                        engine.input().queue({kind, 0, 0, platform::KeyCode::LeftShift});
                    break;
                }
                default: break;
            }
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(static_cast<double>(now - last) / freq, 0.1);  // a stall is not a time jump
        last = now;
        engine.frame(dt);
        draw(renderer, engine.world());
        drawOverlays(renderer, *session);
        SDL_RenderPresent(renderer);
        // Vsync stops while minimised: never spin faster than 60 frames a second.
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
    engine.applicationQuit();
    session.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return code;
}

}  // namespace app
