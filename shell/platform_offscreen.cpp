// SPDX-License-Identifier: Zlib
// The offscreen platform: a screen in memory, simulated ticks, frames handed
// to a sink.
#include "platform_offscreen.h"

#include "report_file.h"

#include <cstring>

namespace {

Uint32 screen_pixels[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

struct OffscreenState {
    OffscreenRun run;
    Uint32 frames;  // the number of the last frame shown
    Uint32 ticks;   // simulated milliseconds
    bool stopped;   // the sink asked for the end
};

OffscreenState offscreen_state;

// Black is pixel value 0, so a clear is one memset: several times faster
// than a fill word by word, and the same pixels.
void clear_screen() { std::memset(screen_pixels, 0, sizeof screen_pixels); }

time_t offscreen_clock() { return offscreen_state.run.clock; }

SDL_Surface* offscreen_open(const char*) {
    SDL_Surface* s = offscreen_screen();
    clear_screen();  // a freshly opened display is black; so is a reused screen
    return s;
}

bool offscreen_quit_requested() { return offscreen_state.stopped || offscreen_state.run.start_only; }

Uint32 offscreen_ticks() { return offscreen_state.ticks; }
void offscreen_wait(Uint32 ms) { offscreen_state.ticks += ms; }

void offscreen_present(SDL_Surface* s, Uint32 frame, bool) {
    offscreen_state.frames = frame;
    const OffscreenRun& run = offscreen_state.run;
    if (run.sink && !run.sink(frame, s, run.context))
        offscreen_state.stopped = true;
    clear_screen();
}

}  // namespace

SDL_Surface* offscreen_screen() {
    if (!screen.pixels) set_up_screen(screen, screen_format, screen_pixels);
    return &screen;
}

DemoPlatform offscreen_platform(const OffscreenRun& run) {
    offscreen_state = {run, 0, 0, false};
    return DemoPlatform{
        .clock = offscreen_clock,
        .open = offscreen_open,
        .quit_requested = offscreen_quit_requested,
        .lock = nullptr,
        .unlock = nullptr,
        .ticks = offscreen_ticks,
        .wait = offscreen_wait,
        .present = offscreen_present,
        .open_report = run.report ? open_report_file : nullptr,
        .close_report = run.report ? close_report_file : nullptr,
        .close = nullptr,  // nothing is held
    };
}

Uint32 offscreen_frames() { return offscreen_state.frames; }

bool run_offscreen(const EffectHooks& hooks, unsigned seed, Uint32 last_frame, FrameSink sink,
                   void* context) {
    run_demo(hooks, offscreen_platform({.sink = sink, .context = context, .start_only = last_frame == 0}),
             {.seed = seed, .last_frame = last_frame});
    return !offscreen_state.stopped;
}
