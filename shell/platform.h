// SPDX-License-Identifier: Zlib
// What the platform files share: the C library's calls in the platform
// table's types, and the run report in the working directory.
#pragma once

#include "demo.h"

// The C library's time, srand, atexit and exit. Its own are declared with
// attributes (noexcept, noreturn) that the table's plain types leave out.
time_t clib_time(time_t* t);
void clib_srand(unsigned seed);
int clib_atexit(void (*fn)());
void clib_exit(int status);

// fps.txt in the working directory. open_report_file gives a stream to a new
// temporary file beside it, or null if the report cannot be written: fps.txt
// is something other than a regular file this user may write (a symlink, a
// FIFO, a device, a directory, a read-only file) or the directory refuses a
// new file. close_report_file closes the stream and, if every write went
// through, renames the file over fps.txt; otherwise it removes it and leaves
// any earlier report as it was. The desktop, web and null platforms'
// open_report and close_report.
std::FILE* open_report_file();
void close_report_file(std::FILE* report);

// The three SDL calls whose form differs between the desktop's SDL and the
// page's: the page's numbers its events otherwise and declares the other two
// with const.
struct SdlForms {
    Uint8 (*event_state)(Uint8 type, int state);
    int (*fill_rect)(SDL_Surface* dst, SDL_Rect* rect, Uint32 color);
    char* (*get_error)();
};

// The table of a platform whose SDL is a real one (the desktop's or the
// page's): SDL 1.2's calls, in the forms given, and the C library's. Each
// platform file then sets what it does its own way by field.
constexpr DemoPlatform sdl_platform_calls(const SdlForms& sdl) {
    return {
        .time = clib_time,
        .srand = clib_srand,
        .init = SDL_Init,
        .atexit = clib_atexit,
        .event_state = sdl.event_state,
        .set_video_mode = SDL_SetVideoMode,
        .set_caption = SDL_WM_SetCaption,
        .show_cursor = SDL_ShowCursor,
        .poll_event = SDL_PollEvent,
        .lock_surface = SDL_LockSurface,
        .unlock_surface = SDL_UnlockSurface,
        .get_ticks = SDL_GetTicks,
        .delay = SDL_Delay,
        .flip = SDL_Flip,
        .fill_rect = sdl.fill_rect,
        .get_error = sdl.get_error,
        .quit = SDL_Quit,
        .exit = clib_exit,
        .open_report = open_report_file,
        .close_report = close_report_file,
    };
}
