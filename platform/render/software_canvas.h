// An off-screen 540 x 960 surface with SDL's software renderer on it: drawing
// without a display (headless runs, screenshots, tests, benchmarks). Needs
// no SDL_Init.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

namespace platform {

struct Rgb {
    Uint8 r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class SoftwareCanvas {
public:
    // Nothing, with `error` set, when SDL cannot make the surface or renderer.
    static std::unique_ptr<SoftwareCanvas> create(std::string& error);
    ~SoftwareCanvas();
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    // The pixel at logical (x, y); black outside.
    Rgb pixel(int x, int y) const;

private:
    SoftwareCanvas() = default;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace platform
