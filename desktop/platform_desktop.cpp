// SPDX-License-Identifier: Zlib
// The desktop's platform: SDL 1.2 and the C library, as they are, with the
// watchdog (watchdog.h) told each step in which SDL waits on the display and
// SIGINT and SIGTERM heard before SDL hears them.
#include "platform_sdl.h"
#include "watchdog.h"

namespace {

// Opening the display begins with SDL_Init.
int init_for_the_desktop(Uint32 flags) {
    watch_opening();
    const int result = SDL_Init(flags);
    if (result < 0) {
        watch_open(nullptr);
    } else {
        watch_sdl_started();
    }
    return result;
}

// The display is open, or has failed to open, when this returns.
SDL_Surface* set_video_mode_for_the_desktop(int w, int h, int bpp, Uint32 flags) {
    SDL_Surface* screen = SDL_SetVideoMode(w, h, bpp, flags);
    watch_open(screen);
    return screen;
}

// A quit signal is a pending quit request.
int poll_for_the_desktop(SDL_Event* event) { return quit_signal_taken() ? 1 : SDL_PollEvent(event); }

// Both SDL_Quit calls, the close's and the one registered with atexit (which
// returns at once after a normal run), are made within the shutdown's time.
void quit_within_time_limit() {
    watch_shutting_down();
    SDL_Quit();
    watch_shut_down();
}

// SDL 1.2's own calls as they are, but for the four above.
constexpr SdlCalls desktop_sdl() {
    SdlCalls calls = SDL_CALLS;
    calls.init = init_for_the_desktop;
    calls.set_video_mode = set_video_mode_for_the_desktop;
    calls.poll_event = poll_for_the_desktop;
    calls.quit = quit_within_time_limit;
    return calls;
}
constexpr SdlCalls DESKTOP_SDL = desktop_sdl();

// Shutting down, showing the cursor again and SDL_Quit, waits on the
// display as SDL_Quit would: it has its time from the start.
void close_within_time_limit() {
    watch_shutting_down();
    sdl_close();
}

}  // namespace

int run_demo(const EffectHooks& hooks) {
    DemoPlatform desktop = sdl_platform(DESKTOP_SDL);
    desktop.close = close_within_time_limit;
    return run_demo(hooks, desktop, {.seed_from_clock = true});
}
