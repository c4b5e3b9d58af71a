// SPDX-License-Identifier: Zlib
// The seam made of SDL 1.2's calls (platform_sdl.h).
#include "platform_sdl.h"

#include "report_file.h"

#include <cstdio>
#include <cstdlib>

time_t clib_time(time_t* t) { return std::time(t); }
int clib_atexit(void (*fn)()) { return std::atexit(fn); }
void clib_exit(int status) { std::exit(status); }
Uint8 sdl_event_state(Uint8 type, int state) { return static_cast<Uint8>(SDL_EventState(type, state)); }
int sdl_fill_rect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color) { return SDL_FillRect(dst, rect, color); }
char* sdl_get_error() { return const_cast<char*>(SDL_GetError()); }

namespace {

const SdlCalls* sdl = nullptr;

// SDL_Init's failure has a blank before the colon; the later ones do not.
// exit ends the process; one that came back would leave the run with
// nothing it could go on with.
[[noreturn]] void fail(const char* format) {
    std::fprintf(stderr, format, sdl->get_error());
    sdl->exit(1);
    std::abort();
}

time_t sdl_clock() { return sdl->time(nullptr); }

SDL_Surface* sdl_open(const char* caption) {
    if (sdl->init(SDL_INIT_VIDEO) < 0) fail(".oO ( Oops : %s )\n");
    sdl->atexit(sdl->quit);

    // Only a key press or a quit request may ever be pending, so mouse,
    // focus and expose events (including those the display raises when it
    // opens) never end the run. The filter goes in before the display opens.
    for (int type = 0; type <= FILTER_LAST_TYPE; ++type) {
        if (type == FILTER_KEYDOWN || type == FILTER_QUIT) continue;
        sdl->event_state(static_cast<Uint8>(type), SDL_IGNORE);
    }

    SDL_Surface* screen = sdl->set_video_mode(SCREEN_W, SCREEN_H, SCREEN_BPP, VIDEO_FLAGS);
    if (!screen) fail(".oO ( Oops: %s )\n");
    sdl->set_caption(caption, caption);
    sdl->show_cursor(0);
    return screen;
}

// Any pending event is a key press or a quit request; it stays queued.
bool sdl_quit_requested() { return sdl->poll_event(nullptr) != 0; }

void sdl_lock(SDL_Surface* screen) {
    if (SDL_MUSTLOCK(screen) && sdl->lock_surface(screen) < 0) fail(".oO ( Oops: %s )\n");
}

void sdl_unlock(SDL_Surface* screen) {
    if (SDL_MUSTLOCK(screen)) sdl->unlock_surface(screen);
}

Uint32 sdl_ticks() { return sdl->get_ticks(); }
void sdl_wait(Uint32 ms) { sdl->delay(ms); }

void sdl_present(SDL_Surface* screen, Uint32, bool) {
    sdl->flip(screen);
    sdl->fill_rect(screen, nullptr, 0);
}

}  // namespace

void sdl_close() {
    sdl->show_cursor(1);
    sdl->quit();
}

DemoPlatform sdl_platform(const SdlCalls& calls) {
    sdl = &calls;
    return {
        .clock = sdl_clock,
        .open = sdl_open,
        .quit_requested = sdl_quit_requested,
        .lock = sdl_lock,
        .unlock = sdl_unlock,
        .ticks = sdl_ticks,
        .wait = sdl_wait,
        .present = sdl_present,
        .open_report = open_report_file,
        .close_report = close_report_file,
        .close = sdl_close,
    };
}
