// SPDX-License-Identifier: Zlib
// The seam made of SDL 1.2's calls: what the desktop's and the page's
// platforms share. Each fills an SdlCalls table with its SDL and C library
// (and what it does its own way), and sdl_platform makes the run's calls of
// them, in the order a demo has always made them:
//   open     SDL_Init(SDL_INIT_VIDEO), atexit(SDL_Quit), every event type of
//            0 to 31 but SDL_KEYDOWN and SDL_QUIT ignored, SDL_SetVideoMode
//            (800, 600, 32, VIDEO_FLAGS), SDL_WM_SetCaption, SDL_ShowCursor(0)
//   each pass SDL_PollEvent(NULL), SDL_LockSurface and SDL_UnlockSurface where
//            SDL_MUSTLOCK, SDL_GetTicks, SDL_Delay, SDL_Flip, SDL_FillRect
//   close    SDL_ShowCursor(1), SDL_Quit
// A failure of SDL_Init, SDL_SetVideoMode or SDL_LockSurface writes its one
// line with SDL_GetError and ends the process through exit(1).
#pragma once

#include "platform.h"

constexpr Uint32 VIDEO_FLAGS = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;

// The event filter switches off SDL 1.2's event types 0 to 31 but these two,
// in SDL 1.2's own numbers, whatever numbers the platform's SDL uses.
constexpr int FILTER_LAST_TYPE = 31;
constexpr int FILTER_KEYDOWN = 2;  // SDL_KEYDOWN
constexpr int FILTER_QUIT = 12;    // SDL_QUIT

// SDL 1.2's calls and the C library's that the seam is made of, in SDL
// 1.2's forms; event_state takes SDL 1.2's event numbers.
struct SdlCalls {
    time_t (*time)(time_t* t);
    int (*init)(Uint32 flags);
    int (*atexit)(void (*fn)());
    Uint8 (*event_state)(Uint8 type, int state);
    SDL_Surface* (*set_video_mode)(int w, int h, int bpp, Uint32 flags);
    void (*set_caption)(const char* title, const char* icon);
    int (*show_cursor)(int toggle);
    int (*poll_event)(SDL_Event* event);
    int (*lock_surface)(SDL_Surface* surface);
    void (*unlock_surface)(SDL_Surface* surface);
    Uint32 (*get_ticks)();
    void (*delay)(Uint32 ms);
    int (*flip)(SDL_Surface* screen);
    int (*fill_rect)(SDL_Surface* dst, SDL_Rect* rect, Uint32 color);
    char* (*get_error)();
    void (*quit)();
    void (*exit)(int status);  // must not return
};

// The C library's time, atexit and exit in the table's plain types (its own
// are declared with noexcept and noreturn), and the three SDL calls whose
// form differs between the desktop's SDL and the page's (which declares two
// with const and numbers its events otherwise) in SDL 1.2's.
time_t clib_time(time_t* t);
int clib_atexit(void (*fn)());
void clib_exit(int status);
Uint8 sdl_event_state(Uint8 type, int state);
int sdl_fill_rect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color);
char* sdl_get_error();

// SDL 1.2's calls and the C library's as they are. A platform starts from
// these and sets what it does its own way by field.
constexpr SdlCalls SDL_CALLS = {
    .time = clib_time,
    .init = SDL_Init,
    .atexit = clib_atexit,
    .event_state = sdl_event_state,
    .set_video_mode = SDL_SetVideoMode,
    .set_caption = SDL_WM_SetCaption,
    .show_cursor = SDL_ShowCursor,
    .poll_event = SDL_PollEvent,
    .lock_surface = SDL_LockSurface,
    .unlock_surface = SDL_UnlockSurface,
    .get_ticks = SDL_GetTicks,
    .delay = SDL_Delay,
    .flip = SDL_Flip,
    .fill_rect = sdl_fill_rect,
    .get_error = sdl_get_error,
    .quit = SDL_Quit,
    .exit = clib_exit,
};

// The seam over these calls, for one run at a time: calls must live until
// the process ends (the registered SDL_Quit is its quit). The calendar
// clock is the calls' time; the report is fps.txt in the working directory
// (report_file.h).
DemoPlatform sdl_platform(const SdlCalls& calls);

// close's calls, for a platform that does more around them.
void sdl_close();
