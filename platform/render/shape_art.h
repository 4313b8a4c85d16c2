// What the sprites of each shape look like, painted into a Pixels the size
// they are drawn at (see theme.h for the shapes). Colours come from the
// style; the white ones are tinted when drawn.
#pragma once

#include "platform/render/pixel_art.h"
#include "platform/render/theme.h"

namespace platform {

// Sprites of the cache beside the world's shapes (whose kinds are their Shape).
inline constexpr int kGlowSprite = static_cast<int>(Shape::Count) + 1;
inline constexpr int kDiscSprite = kGlowSprite + 1;
inline constexpr int kCloudSprite = kGlowSprite + 2;
inline constexpr int kStarSprite = kGlowSprite + 3;

// A tile of wall, seam at its top: lit on the side toward the shaft
// (innerRight) and textured with a repeatable grain.
void paintSlab(Pixels& p, const Style& s, bool innerRight, std::uint64_t seed);
// Wide or tall: teeth along the long sides, stripes, a hot rim.
void paintHazard(Pixels& p, const Style& s);
// One frame of `frames` of the swirl.
void paintPortal(Pixels& p, const Style& s, int frame, int frames);
void paintCoin(Pixels& p, const Style& s);
void paintBubble(Pixels& p, const Style& s);
// Points right; flipped for darts that fly left.
void paintDart(Pixels& p, const Style& s);
// The body only: the face is drawn over it as it looks and blinks.
void paintAvatar(Pixels& p, const Style& s);
void paintGoal(Pixels& p, const Style& s);
void paintBand(Pixels& p, const Style& s);

// White, for tinting: a five-pointed star's body or its rim.
void paintStar(Pixels& p, bool rim);
// A disc fading out to its edge (glows).
void paintGlow(Pixels& p);
// A crisp disc.
void paintDisc(Pixels& p);
// Three soft blobs.
void paintCloud(Pixels& p);

}  // namespace platform
