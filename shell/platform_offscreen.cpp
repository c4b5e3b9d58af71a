// SPDX-License-Identifier: Zlib
// The offscreen platform: a screen in memory, simulated ticks, a run that
// ends after a fixed number of flips.
#include "platform_offscreen.h"

#include <cstring>

namespace {

Uint32 screen_pixels[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

struct OffscreenState {
    OffscreenRun run;
    Uint32 frames;  // flips so far in this run
    Uint32 ticks;   // simulated milliseconds
    bool stopped;   // the sink asked for the end
};

OffscreenState offscreen_state;

// Black is pixel value 0, so a clear is one memset: several times faster
// than a fill word by word, and the same pixels.
void clear_screen() { std::memset(screen_pixels, 0, sizeof screen_pixels); }

time_t offscreen_time(time_t* t) {
    if (t) *t = offscreen_state.run.clock;
    return offscreen_state.run.clock;
}
int offscreen_init(Uint32) { return 0; }
// Nothing to shut down, so nothing is registered: repeated runs in one
// process leave no exit handlers behind.
int offscreen_atexit(void (*)()) { return 0; }
Uint8 offscreen_event_state(Uint8, int) { return SDL_IGNORE; }

SDL_Surface* offscreen_set_video_mode(int, int, int, Uint32) {
    SDL_Surface* s = offscreen_screen();
    clear_screen();  // a freshly opened display is black; so is a reused screen
    return s;
}

void offscreen_set_caption(const char*, const char*) {}
int offscreen_show_cursor(int) { return 0; }

// The event itself is never taken off a queue, as in the real shell's poll
// with no event record; a caller that passes one gets a quit request.
int offscreen_poll_event(SDL_Event* event) {
    if (!offscreen_state.stopped && offscreen_state.frames < offscreen_state.run.frames) return 0;
    if (event) event->type = SDL_QUIT;
    return 1;
}

int offscreen_lock_surface(SDL_Surface*) { return 0; }
void offscreen_unlock_surface(SDL_Surface*) {}
Uint32 offscreen_get_ticks() { return offscreen_state.ticks; }
void offscreen_delay(Uint32 ms) { offscreen_state.ticks += ms; }

int offscreen_flip(SDL_Surface* s) {
    ++offscreen_state.frames;
    const OffscreenRun& run = offscreen_state.run;
    if (run.sink && !run.sink(offscreen_state.frames, s, run.context))
        offscreen_state.stopped = true;
    return 0;
}

// The shell only ever clears the whole screen to black.
int offscreen_fill_rect(SDL_Surface*, SDL_Rect* rect, Uint32 color) {
    if (rect || color != 0) return -1;
    clear_screen();
    return 0;
}

char offscreen_error[] = "";
char* offscreen_get_error() { return offscreen_error; }
void offscreen_quit() {}

std::FILE* no_report() { return nullptr; }
void no_close(std::FILE*) {}

}  // namespace

SDL_Surface* offscreen_screen() {
    if (!screen.pixels) set_up_screen(screen, screen_format, screen_pixels);
    return &screen;
}

DemoPlatform offscreen_platform(const OffscreenRun& run) {
    offscreen_state = {run, 0, 0, false};
    return DemoPlatform{
        .time = offscreen_time,
        .srand = clib_srand,
        .init = offscreen_init,
        .atexit = offscreen_atexit,
        .event_state = offscreen_event_state,
        .set_video_mode = offscreen_set_video_mode,
        .set_caption = offscreen_set_caption,
        .show_cursor = offscreen_show_cursor,
        .poll_event = offscreen_poll_event,
        .lock_surface = offscreen_lock_surface,
        .unlock_surface = offscreen_unlock_surface,
        .get_ticks = offscreen_get_ticks,
        .delay = offscreen_delay,
        .flip = offscreen_flip,
        .fill_rect = offscreen_fill_rect,
        .get_error = offscreen_get_error,
        .quit = offscreen_quit,
        .exit = clib_exit,
        .open_report = run.report ? open_report_file : no_report,
        .close_report = run.report ? close_report_file : no_close,
    };
}

Uint32 offscreen_frames() { return offscreen_state.frames; }

bool run_offscreen(const EffectHooks& hooks, unsigned seed, Uint32 last_frame, FrameSink sink,
                   void* context) {
    const OffscreenRun run = {.frames = last_frame,
                         .clock = static_cast<time_t>(seed),
                         .sink = sink,
                         .context = context,
                         .report = false};
    run_demo(hooks, offscreen_platform(run));
    return !offscreen_state.stopped;
}
