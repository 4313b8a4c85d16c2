// The floor a windowed run is weighed against: an SDL2 window of the game's
// size with a renderer that clears and presents, paced as the game paces its
// own window (by the display where it holds the passes, else a 1/60 s schedule),
// until it is closed (SIGTERM included) or `seconds` have passed.
//
//   velnor_bare_window [seconds] [--frames N] [--frame-times FILE]
//
// --frames and --frame-times mean what they mean to the game: quit after N
// presents, write each present's time (seconds on the monotonic clock).
#include "platform/core/frame_pacer.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    long frameLimit = 0;
    const char* timesFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frameLimit = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--frame-times") == 0 && i + 1 < argc) timesFile = argv[++i];
        else seconds = std::atof(argv[i]);
    }
    if (frameLimit > 0) seconds = 1e9;
    std::vector<std::int64_t> times;
    times.reserve(frameLimit > 0 ? static_cast<std::size_t>(frameLimit) : 4096);

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 2;
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) return 2;
    SDL_RenderSetLogicalSize(renderer, 540, 960);
    platform::FramePacer pacer(platform::FramePacer::Mode::Blended);
    const std::int64_t start = steadyNs();
    bool running = true;
    while (running && static_cast<double>(steadyNs() - start) < seconds * 1e9) {
        pacer.beginPass(steadyNs(), true);
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) running = false;
        SDL_SetRenderDrawColor(renderer, 20, 23, 36, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        const std::int64_t presentEnd = steadyNs();
        if (times.size() < times.capacity()) times.push_back(presentEnd);
        if (frameLimit > 0 && static_cast<long>(times.size()) >= frameLimit) break;
        const std::int64_t wait = pacer.waitAfterPresent(presentEnd);
        if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (timesFile) {
        std::FILE* f = std::fopen(timesFile, "w");
        if (!f) return 2;
        for (const std::int64_t ns : times)
            std::fprintf(f, "%lld.%09lld\n", static_cast<long long>(ns / 1'000'000'000),
                         static_cast<long long>(ns % 1'000'000'000));
        if (std::fclose(f) != 0) return 2;
    }
    return 0;
}
