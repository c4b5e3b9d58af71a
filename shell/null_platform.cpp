// The display-less platform: offscreen screen, simulated ticks, a run that
// ends after a fixed number of flips.
#include "null_platform.h"

#include <cstdlib>
#include <ctime>

namespace {

struct NullState {
    SDL_Surface* screen;   // created once, lives until the process ends
    Uint32 frames_to_run;  // poll_event reports pending from this many flips on
    Uint32 frames;         // flips so far in this run
    Uint32 ticks;          // simulated milliseconds
};

NullState null_state;

time_t null_time(time_t* t) { return std::time(t); }
void null_srand(unsigned seed) { std::srand(seed); }
int null_init(Uint32) { return 0; }
// Nothing to shut down, so nothing is registered: repeated runs in one
// process leave no exit handlers behind.
int null_atexit(void (*)()) { return 0; }
Uint8 null_event_state(Uint8, int) { return SDL_IGNORE; }

SDL_Surface* null_set_video_mode(int, int, int, Uint32) {
    if (!null_state.screen) {
        null_state.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, SCREEN_BPP,
                                                 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        if (!null_state.screen) return nullptr;
    }
    // A freshly opened display is black; so is a reused surface.
    SDL_FillRect(null_state.screen, nullptr, 0);
    return null_state.screen;
}

void null_set_caption(const char*, const char*) {}
int null_show_cursor(int) { return 0; }

// The event itself is never taken off a queue, as in the real shell's poll
// with no event record; a caller that passes one gets a quit request.
int null_poll_event(SDL_Event* event) {
    if (null_state.frames < null_state.frames_to_run) return 0;
    if (event) event->type = SDL_QUIT;
    return 1;
}

Uint32 null_get_ticks() { return null_state.ticks; }
void null_delay(Uint32 ms) { null_state.ticks += ms; }

int null_flip(SDL_Surface*) {
    ++null_state.frames;
    return 0;
}

void null_quit() {}
void null_exit(int status) { std::exit(status); }

}  // namespace

DemoPlatform null_platform(Uint32 frames_to_run) {
    null_state.frames_to_run = frames_to_run;
    null_state.frames = 0;
    null_state.ticks = 0;
    return DemoPlatform{
        null_time,        null_srand,      null_init,         null_atexit,
        null_event_state, null_set_video_mode, null_set_caption, null_show_cursor,
        null_poll_event,  SDL_LockSurface, SDL_UnlockSurface, null_get_ticks,
        null_delay,       null_flip,       SDL_FillRect,      SDL_GetError,
        null_quit,        null_exit,
    };
}

SDL_Surface* null_platform_screen() { return null_state.screen; }
Uint32 null_platform_frames() { return null_state.frames; }
