/*
 * Each painter builds its picture in layers from back to front, so the order of the calls is part
 * of the look. Measures derive from the width and height of the Pixels, many with a floor or cap
 * in pixels so that a detail neither vanishes nor grows coarse. The lambdas handed to paint()
 * return the colour at a point; most outlines are signed distances in pixels, negative inside,
 * which coverage() turns into a soft edge. Nothing is kept between calls, so a picture depends on
 * its size and arguments alone and can be cached.
 */
#include "platform/render/shape_art.h"

#include "platform/render/painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kWhite{1, 1, 1, 1};

// Alpha stays as it is, and the channels are not clamped: a k above 1 can carry a bright colour
// past 1.
Color scaled(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
float fw(const Pixels& p) { return static_cast<float>(p.width()); }
float fh(const Pixels& p) { return static_cast<float>(p.height()); }

// A band of width `w` just inside a shape whose signed distance is d.
float insideBand(float d, float w) { return coverage(std::abs(d + w / 2) - w / 2); }

}  // namespace

void paintSlab(Pixels& p, const Style& s, bool innerRight, std::uint64_t seed) {
    const float w = fw(p), h = fh(p);
    const Color outer = mix(s.detail, s.fill, 0.45f);
    p.paint([&](float x, float y) {
        const float u = x / w;
        // Runs from 0 at the outer side to 1 at the shaft, whichever side that is, so one gradient
        // serves both walls.
        const float toward = innerRight ? u : 1 - u;
        Color c = mix(outer, s.fill, std::pow(toward, 0.8f));
        // Grain, and faint streaks running down the panel.
        const auto ix = static_cast<std::int64_t>(x), iy = static_cast<std::int64_t>(y);
        // The first hash varies by pixel, the second by column alone, which draws the streaks. For
        // hashes from 0 to 1 they add at most 0.035 + 0.03, so brightness stays within 6.5% of the
        // gradient.
        const float grain = (hash01(ix, iy, seed) - 0.5f) * 0.07f + (hash01(ix, 7, seed) - 0.5f) * 0.06f;
        c = scaled(c, 1 + grain);
        c.a = 1;
        return c;
    });
    // The seam between two panels, and the light catching the panel below it.
    const Color seam = scaled(s.detail, 0.8f);
    for (int x = 0; x < p.width(); ++x) {
        p.blend(x, 0, seam, 1);
        p.blend(x, 1, seam, 0.7f);
        p.blend(x, 2, mix(s.fill, s.edge, 0.5f), 0.6f);
    }
    // Two bolts a panel, near its top.
    for (const float bx : {0.3f, 0.7f}) {
        // On a 40 x 80 panel the bolts sit at x = 12 and 28, y = min(14.4, 12) = 12, with radius
        // 2.4. Each is a dark disc set 0.6 lower as a shadow, then the head, then a glint up and
        // to the left.
        const float cx = w * bx, cy = std::min(h * 0.18f, 12.f), r = std::max(1.4f, w * 0.06f);
        p.disc(cx, cy + 0.6f, r, withAlpha(s.detail, 0.9f));
        p.disc(cx, cy, r * 0.85f, mix(s.fill, s.edge, 0.4f));
        p.disc(cx - r * 0.3f, cy - r * 0.3f, r * 0.35f, withAlpha(kWhite, 0.5f));
    }
    // The lit edge toward the shaft, a dark one away from it.
    const float litW = std::max(2.f, w * 0.09f);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            // Distances are taken from pixel centres. With w = 40, litW is 3.6, so the columns at
            // 0.5, 1.5, 2.5 and 3.5 are lit, the first at full strength; on the outer side only
            // the column at 0.5 is under 1.2.
            const float fromInner = innerRight ? w - (static_cast<float>(x) + 0.5f) : static_cast<float>(x) + 0.5f;
            const float fromOuter = w - fromInner;
            if (fromInner < litW) p.blend(x, y, s.edge, fromInner < 1 ? 1.f : 0.85f);
            if (fromOuter < 1.2f) p.blend(x, y, scaled(s.detail, 0.7f), 0.8f);
        }
}

void paintHazard(Pixels& p, const Style& s) {
    const float w = fw(p), h = fh(p);
    // A square counts as wide, so its teeth stand on the top and bottom.
    const bool wide = w >= h;
    const float along = wide ? w : h, across = wide ? h : w;
    const float tooth = across >= 16 ? std::min(across * 0.24f, 10.f) : 0.f;
    // The body leaves room for the teeth inside the outline.
    const float x0 = wide ? 0 : tooth, x1 = wide ? w : w - tooth;
    const float y0 = wide ? tooth : 0, y1 = wide ? h - tooth : h;
    if (tooth > 0) {
        // The count is rounded and the step then stretched to fit, so whole teeth fill the length.
        // At 100 x 20 a tooth is 4.8 high, 100 / 8.16 rounds to 12 teeth, and each takes 8.33
        // pixels.
        const int n = std::max(2, static_cast<int>(std::lround(along / (tooth * 1.7f))));
        const float step = along / static_cast<float>(n);
        const Color teeth = mix(s.edge, kWhite, 0.3f);
        for (int i = 0; i < n; ++i) {
            const float a = static_cast<float>(i) * step, b = a + step, m = a + step / 2;
            SDL_FPoint t1[3], t2[3];
            if (wide) {
                // The bases reach 2 pixels into the body, which is painted afterwards and hides
                // the joint; the tips touch the edge of the sprite.
                t1[0] = {a + 0.5f, y0 + 2}, t1[1] = {b - 0.5f, y0 + 2}, t1[2] = {m, 0};
                t2[0] = {a + 0.5f, y1 - 2}, t2[1] = {b - 0.5f, y1 - 2}, t2[2] = {m, h};
            } else {
                t1[0] = {x0 + 2, a + 0.5f}, t1[1] = {x0 + 2, b - 0.5f}, t1[2] = {0, m};
                t2[0] = {x1 - 2, a + 0.5f}, t2[1] = {x1 - 2, b - 0.5f}, t2[2] = {w, m};
            }
            p.polygon(t1, 3, teeth);
            p.polygon(t2, 3, teeth);
        }
    }
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    // The corner radius shrinks with a thin body: a half height of 5.2 gives 2.08 rather than 3.
    const float radius = std::min(3.f, std::min(hx, hy) * 0.4f);
    const float period = std::clamp(across * 0.45f, 8.f, 18.f);
    p.paint([&](float x, float y) {
        const float d = roundedRectDistance(x, y, cx, cy, hx, hy, radius);
        const float inside = coverage(d);
        if (inside <= 0) return Color{0, 0, 0, 0};
        // Diagonal warning stripes over the body, a hot rim round it, light on top.
        const float phase = std::fmod(x + y, period);
        const float stripe = coverage(std::abs(phase - period / 2) - period / 4);
        Color c = mix(s.fill, s.detail, stripe * 0.7f);
        const float top = coverage(std::abs(y - (y0 + 1.5f)) - 0.75f) * 0.5f;
        c = mix(c, kWhite, top * 0.35f);
        // The rim is mixed in after stripes and highlight so that it lies over both. The body's
        // coverage then replaces whatever alpha the mixes left.
        c = mix(c, s.edge, insideBand(d, 2.2f));
        c.a = inside;
        return c;
    });
}

void paintPortal(Pixels& p, const Style& s, int frame, int frames) {
    const float w = fw(p), h = fh(p);
    const float cx = w / 2, cy = h / 2, rx = w / 2 - 0.5f, ry = h / 2 - 0.5f, rmin = std::min(rx, ry);
    // A full turn over all the frames: frame 0 would follow the last one without a jump. The floor
    // of 1 keeps a count of zero from dividing.
    const float phase = 2 * kPi * static_cast<float>(frame) / static_cast<float>(std::max(1, frames));
    p.paint([&](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        // q is the distance from the centre as a share of the ellipse: 0 in the middle, 1 on the
        // outline, whatever the proportions. The zones below are set in q, so they scale with the
        // sprite.
        const float q = std::sqrt(dx * dx + dy * dy);
        const float edgePx = (q - 1) * rmin;  // distance outside the outline, roughly in pixels
        const float outside = coverage(edgePx);
        if (outside <= 0) return Color{0, 0, 0, 0};
        const float ringIn = 0.74f, ringOut = 0.92f;
        Color c;
        if (q < ringIn) {
            const float a = std::atan2(dy, dx);
            // Three arms, as the angle is tripled; 10 * q winds them into a spiral, and cubing
            // narrows them (a cosine of 0 gives 0.125, not 0.5). The whole factor 3 also hides the
            // jump of atan2 from pi to -pi. Over one cycle the pattern turns by a third of a
            // circle, onto itself.
            const float arms = std::pow(0.5f + 0.5f * std::cos(3 * a + 10 * q - phase), 3.f);
            const float depth = 1 - q / ringIn;
            c = mix(s.detail, s.fill, std::clamp(arms * (0.35f + 0.65f * q / ringIn) + depth * depth * 0.5f, 0.f, 1.f));
            c = mix(c, kWhite, std::pow(depth, 4.f) * 0.6f);
        } else if (q < ringOut) {
            const float t = (q - ringIn) / (ringOut - ringIn);
            // Whitest in the middle of the ring, at q = 0.83, and the plain edge colour at both
            // its borders.
            c = mix(s.edge, kWhite, 0.55f * (1 - std::abs(t - 0.5f) * 2));
        } else {
            // A halo that fades from alpha 0.9 at the ring to nothing at the outline; at q = 0.96
            // it is 0.45. It returns early because the line after the branches would overwrite
            // that alpha.
            c = withAlpha(s.edge, 0.9f * (1 - (q - ringOut) / (1 - ringOut)));
            c.a *= outside;
            return c;
        }
        c.a = outside;
        return c;
    });
    // A chevron pointing down: it sends the box back.
    const float k = std::min(w, h);
    // Measured from the shorter side, so it keeps its proportions in an oval. At 50 x 50 it runs
    // from (15, 22) down to (25, 32) and up to (35, 22), 4 pixels thick.
    const SDL_FPoint l{cx - 0.2f * k, cy - 0.06f * k}, m{cx, cy + 0.14f * k}, r{cx + 0.2f * k, cy - 0.06f * k};
    const Color mark = withAlpha(kWhite, 0.8f);
    p.stroke(l, m, std::max(1.5f, 0.08f * k), mark);
    p.stroke(m, r, std::max(1.5f, 0.08f * k), mark);
}

void paintCoin(Pixels& p, const Style& s) {
    const float w = fw(p), h = fh(p), r = std::min(w, h) / 2 - 0.5f, cx = w / 2, cy = h / 2;
    p.disc(cx, cy, r, s.edge);
    // The full disc in the edge colour remains visible as the rim: for a 40 pixel coin r is 19.5,
    // the rim 2.34 and the face 17.16. The face is shaded from light at its top to darker at its
    // bottom.
    const float face = r - std::max(1.5f, r * 0.12f);
    p.paint([&](float x, float y) {
        const float d = std::hypot(x - cx, y - cy) - face;
        Color c =
            mix(mix(s.fill, kWhite, 0.25f), scaled(s.fill, 0.86f), std::clamp((y - cy + face) / (2 * face), 0.f, 1.f));
        c.a = coverage(d);
        return c;
    });
    const float emboss = face * 0.68f;
    // Two thin rings a pixel apart, the edge colour below and the detail colour above, make one
    // raised line.
    p.ring(cx, cy + 0.6f, emboss - 0.7f, emboss + 0.7f, withAlpha(s.edge, 0.8f));
    p.ring(cx, cy - 0.4f, emboss - 0.5f, emboss + 0.5f, withAlpha(s.detail, 0.7f));
    const float m = face * 0.34f;
    const SDL_FPoint diamond[4] = {{cx, cy - m}, {cx + m * 0.62f, cy}, {cx, cy + m}, {cx - m * 0.62f, cy}};
    p.polygon(diamond, 4, s.detail);
    p.disc(cx - face * 0.42f, cy - face * 0.46f, face * 0.2f, withAlpha(kWhite, 0.55f));
}

void paintBubble(Pixels& p, const Style& s) {
    const float w = fw(p), h = fh(p), r = std::min(w, h) / 2 - 0.5f, cx = w / 2, cy = h / 2;
    p.paint([&](float x, float y) {
        // Cubing keeps the middle clear and gathers colour at the wall: alpha is 0.08 at the
        // centre, about 0.12 half way and 0.42 at the rim. Multiplying q - 1 by r turns it back
        // into pixels for coverage().
        const float q = std::hypot(x - cx, y - cy) / r;
        return withAlpha(s.fill, (0.08f + 0.34f * q * q * q) * coverage((q - 1) * r));
    });
    p.ring(cx, cy, r - std::max(1.6f, r * 0.08f), r, withAlpha(s.edge, 0.9f));
    p.disc(cx - r * 0.38f, cy - r * 0.4f, r * 0.2f, withAlpha(kWhite, 0.85f));
    p.disc(cx - r * 0.16f, cy - r * 0.56f, r * 0.08f, withAlpha(kWhite, 0.6f));
    p.disc(cx + r * 0.4f, cy + r * 0.42f, r * 0.09f, withAlpha(kWhite, 0.4f));
}

void paintDart(Pixels& p, const Style& s) {
    const float w = fw(p), h = fh(p), cy = h / 2;
    const Color fin = mix(s.fill, s.detail, 0.35f);
    const SDL_FPoint top[3] = {{0, 0.5f}, {w * 0.32f, cy - h * 0.08f}, {w * 0.1f, cy - h * 0.08f}};
    const SDL_FPoint bottom[3] = {{0, h - 0.5f}, {w * 0.32f, cy + h * 0.08f}, {w * 0.1f, cy + h * 0.08f}};
    p.polygon(top, 3, fin);
    p.polygon(bottom, 3, fin);
    // The shaft runs on to 0.74 of the width while the head starts at 0.62, so the head, painted
    // later, covers its end.
    p.roundedRect(w * 0.06f, cy - h * 0.14f, w * 0.74f, cy + h * 0.14f, h * 0.1f, s.detail);
    p.roundedRect(w * 0.1f, cy - h * 0.12f, w * 0.7f, cy - h * 0.02f, h * 0.05f, withAlpha(s.edge, 0.7f));
    const SDL_FPoint tip[3] = {{w * 0.62f, cy - h * 0.38f}, {w - 0.5f, cy}, {w * 0.62f, cy + h * 0.38f}};
    p.polygon(tip, 3, s.fill);
    const SDL_FPoint shine[3] = {{w * 0.66f, cy - h * 0.26f}, {w - 2.5f, cy - 0.3f}, {w * 0.66f, cy - h * 0.04f}};
    p.polygon(shine, 3, withAlpha(mix(s.fill, kWhite, 0.6f), 0.8f));
}

void paintAvatar(Pixels& p, const Style& s) {
    const float w = fw(p), h = fh(p), k = std::min(w, h);
    const float radius = k * 0.24f, rim = std::max(1.5f, k * 0.07f);
    p.roundedRect(0, 0, w, h, radius, s.edge);
    const Color top = mix(s.fill, kWhite, 0.3f), bottom = mix(s.fill, s.detail, 0.35f);
    p.paint([&](float x, float y) {
        // The inner corner loses only 0.6 of the rim's width, not all of it, which makes the rim a
        // little thicker at the corners: at 50 x 50 the radii are 12 and 9.9 for a rim of 3.5.
        const float d = roundedRectDistance(x, y, w / 2, h / 2, w / 2 - rim, h / 2 - rim, radius - rim * 0.6f);
        Color c = mix(top, bottom, std::clamp(y / h, 0.f, 1.f));
        c.a = coverage(d);
        return c;
    });
    p.roundedRect(w * 0.18f, h * 0.13f, w * 0.56f, h * 0.25f, h * 0.06f, withAlpha(kWhite, 0.45f));
}

void paintGoal(Pixels& p, const Style& s) {
    const float h = fh(p);
    p.paint([&](float, float) { return s.fill; });
    const float edge = std::clamp(h * 0.05f, 2.f, 4.f);
    // With these clamps a band under 98 pixels high is thin. At 60 the square is 12 and one pair
    // fills 18 to 42; at 100 it is 14 and the pairs fill 6 to 34 and 66 to 94.
    const float square = std::clamp(h / 5, 5.f, 14.f);
    // Two rows of chequers along each long edge (one pair when the band is thin).
    const bool thin = h < 7 * square;
    auto chequers = [&](float top) {
        p.paint([&](float x, float y) {
            // This test must come before the cast to int, which rounds toward zero and would count
            // the points just above `top` as row 0.
            if (y < top || y >= top + 2 * square) return Color{0, 0, 0, 0};
            const auto col = static_cast<int>(x / square), row = static_cast<int>((y - top) / square);
            return (col + row) % 2 == 0 ? withAlpha(kWhite, 0.5f) : withAlpha(s.detail, 0.45f);
        });
    };
    if (thin) {
        chequers((h - 2 * square) / 2);
    } else {
        chequers(edge + 2);
        chequers(h - edge - 2 - 2 * square);
    }
    // Goes on last, so the solid edge and the faint 3 pixel glow inside it lie over the chequers.
    p.paint([&](float, float y) {
        const float d = std::min(y, h - y);
        return d < edge ? withAlpha(s.edge, 1) : withAlpha(s.edge, 0.35f * coverage(d - edge - 3));
    });
}

void paintBand(Pixels& p, const Style& s) {
    const float h = fh(p);
    p.paint([&](float x, float y) {
        // 0 at the long edges and 1 in the middle, where the fill keeps 35% of its own alpha.
        // Along both edges run dashes 2 pixels deep, 8 long with gaps of 6.
        const float fromEdge = std::min(y, h - y) / std::max(1.f, h / 2);
        Color c = withAlpha(s.fill, s.fill.a * (0.35f + 0.65f * (1 - std::min(1.f, fromEdge))));
        if (std::min(y, h - y) < 2 && std::fmod(x, 14.f) < 8) c = withAlpha(s.edge, 0.8f);
        return c;
    });
}

void paintStar(Pixels& p, bool rim) {
    // The centre sits 3% low because a star reaches further up than down: 0.5 of its size to the
    // top point, about 0.4 to the lower ones.
    const float w = fw(p), h = fh(p), s = std::min(w, h), cx = w / 2, cy = h / 2 + s * 0.03f;
    SDL_FPoint points[10];
    for (int i = 0; i < 10; ++i) {
        const float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
        // Even points are tips and odd ones the notches between, 36 degrees apart, starting
        // straight up. For s = 101 the radii are 50 and 21.
        const float r = (i % 2 == 0 ? 0.5f : 0.21f) * (s - 1);
        points[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    const float band = std::max(1.5f, s * 0.07f);
    p.paint([&](float x, float y) {
        const float d = polygonDistance(points, 10, x, y);
        return withAlpha(kWhite, rim ? insideBand(d, band) : coverage(d));
    });
}

void paintGlow(Pixels& p) {
    const float w = fw(p), h = fh(p), r = std::min(w, h) / 2;
    p.paint([&](float x, float y) {
        // Without the cap the square below would grow again past the edge, and the corners would
        // light up.
        const float q = std::min(1.f, std::hypot(x - w / 2, y - h / 2) / r);
        return withAlpha(kWhite, (1 - q) * (1 - q));
    });
}

void paintDisc(Pixels& p) {
    const float w = fw(p), h = fh(p);
    p.disc(w / 2, h / 2, std::min(w, h) / 2 - 0.5f, kWhite);
}

void paintCloud(Pixels& p) {
    const float w = fw(p), h = fh(p), u = std::min(w, h);
    struct Blob {
        float x, y, r;
    };
    const Blob blobs[] = {{-0.28f, 0.06f, 0.26f}, {0.26f, 0.08f, 0.24f}, {0, -0.08f, 0.32f}};
    p.paint([&](float x, float y) {
        float a = 0;
        for (const Blob& b : blobs) {
            const float d = std::hypot(x - (w / 2 + b.x * u), y - (h / 2 + b.y * u)) - b.r * u;
            // The edge is 0.08 * u wide: for u = 100 a blob fades from full at 4 pixels inside to
            // nothing at 4 outside. Taking the maximum, not the sum, keeps overlaps no denser than
            // one blob.
            a = std::max(a, std::clamp(0.5f - d / (0.08f * u), 0.f, 1.f));
        }
        return withAlpha(kWhite, a);
    });
}

}  // namespace platform
