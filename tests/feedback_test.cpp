// The renderer's own feedback drawn alone on a cleared canvas: where a tap's
// bursts go, and that the same seed spreads the sparks the same way (so
// screenshots of a run stay comparable) and another seed does not.
#include "platform/render/feedback.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/software_canvas.h"
#include "platform/render/text_drawer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::Vec3;

struct Drawn {
    std::vector<Uint8> pixels;
    int lit = 0;  // pixels off black
};

// A tap from `box` aiming at `aim`, drawn `after` seconds on with the given seed.
Drawn drawTap(std::uint64_t seed, Vec3 box, Vec3 aim, double after, SDL_Rect count) {
    std::string error;
    auto canvas = platform::SoftwareCanvas::create(error);
    if (!canvas) throw std::runtime_error(error);
    platform::Theme theme;
    theme.seed = seed;
    platform::Feedback feedback;
    feedback.setTheme(&theme);
    platform::Painter painter(canvas->renderer());
    platform::TextDrawer text(canvas->renderer(), platform::kDefaultFontPath);
    SDL_SetRenderDrawColor(canvas->renderer(), 0, 0, 0, 255);
    SDL_RenderClear(canvas->renderer());
    painter.beginFrame();
    text.beginFrame(1);
    feedback.tap(box, aim, 10);
    platform::View view;  // the eye at the origin, 40 pixels a unit
    feedback.drawWorld(painter, text, view, 10 + after);
    text.endFrame();
    Drawn d;
    const SDL_Surface* s = canvas->surface();
    d.pixels.assign(static_cast<Uint8*>(s->pixels), static_cast<Uint8*>(s->pixels) + s->pitch * s->h);
    for (int y = count.y; y < count.y + count.h; ++y)
        for (int x = count.x; x < count.x + count.w; ++x)
            if (const platform::Rgb p = canvas->pixel(x, y); p.r + p.g + p.b > 60) ++d.lit;
    return d;
}

TEST(Feedback, ATapBurstsAtTheBoxAndAtTheAimPointAndNowhereElse) {
    // Screen points: the box at (270, 480) + (-2, 0) units, the aim 3 units up and right.
    const Vec3 box{-2, 0, 0}, aim{2, 3, 0};
    const SDL_Rect atBox{270 - 80 - 50, 480 - 50, 100, 100}, atAim{270 + 80 - 50, 480 - 120 - 50, 100, 100};
    const SDL_Rect elsewhere{270 - 50, 480 + 150, 100, 100};
    struct Case {
        SDL_Rect area;
        double after;
        bool lit;
    } cases[] = {
        {atBox, 0.1, true}, {atAim, 0.1, true}, {elsewhere, 0.1, false}, {atBox, 0.5, false}, {atAim, 0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "area at " << c.area.x << ", " << c.area.y << " after " << c.after);
        const int lit = drawTap(7, box, aim, c.after, c.area).lit;
        if (c.lit) EXPECT_GT(lit, 40);
        else EXPECT_EQ(lit, 0);
    }
}

TEST(Feedback, TheSameSeedSpreadsTheSparksTheSameWayAndAnotherSeedDoesNot) {
    const Vec3 box{0, 0, 0}, aim{1, 2, 0};
    const SDL_Rect none{0, 0, 0, 0};
    const Drawn a = drawTap(7, box, aim, 0.15, none), b = drawTap(7, box, aim, 0.15, none);
    const Drawn other = drawTap(8, box, aim, 0.15, none);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()), 0);
    EXPECT_NE(std::memcmp(a.pixels.data(), other.pixels.data(), a.pixels.size()), 0);
}

}  // namespace
