// The desktop window: real time, mouse and keyboard, the scene drawn by the
// presentation layer into a portrait 540 x 960 logical screen that is
// letterboxed to any window size, and a pause while the window is minimised
// or out of focus.
#include "app/session.h"
#include "app/window_loop.h"

#include <SDL.h>

#include <cstdio>

namespace app {

int runWindow(const RunOptions& requested) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch must not also count as a click
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velnor: no window (%s); running headless instead\n", SDL_GetError());
        return runHeadless(requested);
    }
    int code = 0;
    auto loop = WindowLoop::open(requested, WindowSettings{}, code);
    if (!loop) {
        SDL_Quit();
        return code;
    }
    while (loop->runOnce()) {}
    code = loop->finish();
    loop.reset();
    SDL_Quit();
    return code;
}

}  // namespace app
