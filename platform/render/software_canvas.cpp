/*
 * Sets up a surface in memory with a software renderer drawing into it, and reads single pixels
 * back. The canvas owns both.
 */
#include "platform/render/software_canvas.h"

#include "platform/core/ui_components.h"
#include "platform/render/sdl_memory.h"

namespace platform {

std::unique_ptr<SoftwareCanvas> SoftwareCanvas::create(std::string& error) {
    // Comes before the SDL calls below, so that their blocks already come from the pool.
    installSdlMemory();
    std::unique_ptr<SoftwareCanvas> canvas(new SoftwareCanvas());
    // No alpha channel: a PNG of it is what a window shows, opaque.
    canvas->surface_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kScreenWidth),
                                                      static_cast<int>(kScreenHeight), 32, SDL_PIXELFORMAT_RGB888);
    if (!canvas->surface_) {
        error = std::string("no off-screen surface: ") + SDL_GetError();
        return nullptr;
    }
    canvas->renderer_ = SDL_CreateSoftwareRenderer(canvas->surface_);
    if (!canvas->renderer_) {
        error = std::string("no software renderer: ") + SDL_GetError();
        // Returning drops the canvas, whose destructor frees the surface already made.
        return nullptr;
    }
    return canvas;
}

SoftwareCanvas::~SoftwareCanvas() {
    // The renderer goes first because it draws into the surface.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

Rgb SoftwareCanvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
    // Rows are `pitch` bytes apart, which may be more than 4 * w.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    Uint32 value = 0;
    SDL_memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
    Rgb out;
    SDL_GetRGB(value, surface_->format, &out.r, &out.g, &out.b);
    return out;
}

}  // namespace platform
