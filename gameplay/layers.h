// The physics layers of the play scenes, written once: the scene generators
// read these two lines too (tools/scene_kit.py), and the renderer's styles
// are keyed on them (app/).
#pragma once

namespace gameplay {

inline constexpr int kWallLayer = 8;    // the side walls: what the aim ray and the centring rays hit
inline constexpr int kHazardLayer = 9;  // deadly blocks and darts, never aimed at

}  // namespace gameplay
