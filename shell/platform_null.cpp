// SPDX-License-Identifier: Zlib
// The offscreen platform: a screen in memory, simulated ticks, a run that
// ends after a fixed number of flips.
#include "platform_null.h"

#include "platform.h"

#include <cstring>

namespace {

Uint32 screen_pixels[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

struct NullState {
    NullRun run;
    Uint32 frames;  // flips so far in this run
    Uint32 ticks;   // simulated milliseconds
    bool stopped;   // the sink asked for the end
};

NullState null_state;

// Black is pixel value 0, so a clear is one memset: several times faster
// than a fill word by word, and the same pixels.
void clear_screen() { std::memset(screen_pixels, 0, sizeof screen_pixels); }

time_t null_time(time_t* t) {
    if (t) *t = null_state.run.clock;
    return null_state.run.clock;
}
int null_init(Uint32) { return 0; }
// Nothing to shut down, so nothing is registered: repeated runs in one
// process leave no exit handlers behind.
int null_atexit(void (*)()) { return 0; }
Uint8 null_event_state(Uint8, int) { return SDL_IGNORE; }

SDL_Surface* null_set_video_mode(int, int, int, Uint32) {
    SDL_Surface* s = offscreen_screen();
    clear_screen();  // a freshly opened display is black; so is a reused screen
    return s;
}

void null_set_caption(const char*, const char*) {}
int null_show_cursor(int) { return 0; }

// The event itself is never taken off a queue, as in the real shell's poll
// with no event record; a caller that passes one gets a quit request.
int null_poll_event(SDL_Event* event) {
    if (!null_state.stopped && null_state.frames < null_state.run.frames) return 0;
    if (event) event->type = SDL_QUIT;
    return 1;
}

int null_lock_surface(SDL_Surface*) { return 0; }
void null_unlock_surface(SDL_Surface*) {}
Uint32 null_get_ticks() { return null_state.ticks; }
void null_delay(Uint32 ms) { null_state.ticks += ms; }

int null_flip(SDL_Surface* s) {
    ++null_state.frames;
    const NullRun& run = null_state.run;
    if (run.sink && !run.sink(null_state.frames, s, run.context)) null_state.stopped = true;
    return 0;
}

// The shell only ever clears the whole screen to black.
int null_fill_rect(SDL_Surface*, SDL_Rect* rect, Uint32 color) {
    if (rect || color != 0) return -1;
    clear_screen();
    return 0;
}

char null_error[] = "";
char* null_get_error() { return null_error; }
void null_quit() {}

std::FILE* no_report() { return nullptr; }
void no_close(std::FILE*) {}

}  // namespace

SDL_Surface* offscreen_screen() {
    if (!screen.pixels) {
        screen_format.BitsPerPixel = SCREEN_BPP;
        screen_format.BytesPerPixel = SCREEN_BPP / 8;
        screen_format.Rmask = 0x00FF0000u;
        screen_format.Gmask = 0x0000FF00u;
        screen_format.Bmask = 0x000000FFu;
        screen_format.Rshift = 16;
        screen_format.Gshift = 8;
        screen_format.Bshift = 0;
        screen_format.Aloss = 8;
        screen.format = &screen_format;
        screen.w = SCREEN_W;
        screen.h = SCREEN_H;
        screen.pitch = SCREEN_W * 4;
        screen.pixels = screen_pixels;
        screen.clip_rect = {0, 0, SCREEN_W, SCREEN_H};  // as SDL would set it
    }
    return &screen;
}

DemoPlatform null_platform(const NullRun& run) {
    null_state = {run, 0, 0, false};
    return DemoPlatform{
        .time = null_time,
        .srand = clib_srand,
        .init = null_init,
        .atexit = null_atexit,
        .event_state = null_event_state,
        .set_video_mode = null_set_video_mode,
        .set_caption = null_set_caption,
        .show_cursor = null_show_cursor,
        .poll_event = null_poll_event,
        .lock_surface = null_lock_surface,
        .unlock_surface = null_unlock_surface,
        .get_ticks = null_get_ticks,
        .delay = null_delay,
        .flip = null_flip,
        .fill_rect = null_fill_rect,
        .get_error = null_get_error,
        .quit = null_quit,
        .exit = clib_exit,
        .open_report = run.report ? open_report_file : no_report,
        .close_report = run.report ? close_report_file : no_close,
    };
}

Uint32 null_platform_frames() { return null_state.frames; }

bool run_offscreen(const EffectHooks& hooks, unsigned seed, Uint32 last_frame, FrameSink sink,
                   void* context) {
    const NullRun run = {.frames = last_frame,
                         .clock = static_cast<time_t>(seed),
                         .sink = sink,
                         .context = context,
                         .report = false};
    run_demo(hooks, null_platform(run));
    return !null_state.stopped;
}
