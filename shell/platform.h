// SPDX-License-Identifier: Zlib
// The demo shell as its platforms see it: the table of SDL, clock, file and
// process calls run_demo makes, the driver's entry that takes one, and what
// the platform files share (the C library's calls in the table's types, the
// run report in the working directory).
//
// Each platform is one file, chosen by the build: platform_sdl.cpp (the
// desktop's SDL and C library), platform_web.cpp (emscripten's SDL in a page)
// and platform_offscreen.cpp (an offscreen screen and a simulated clock).
// Effects do not include this header; tests, benchmarks and tools that drive
// the real shell without a display do.
#pragma once

#include "demo.h"

#include <cstdio>
#include <ctime>

constexpr Uint32 VIDEO_FLAGS = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;

// A pass that takes less than this between tick samples is padded out to it.
constexpr Uint32 FRAME_MS = 16;

constexpr const char* REPORT_FILE = "fps.txt";

// The event filter switches off SDL 1.2's event types 0 to 31 but these two,
// in SDL 1.2's own numbers, whatever numbers the platform's SDL uses.
constexpr int FILTER_LAST_TYPE = 31;
constexpr int FILTER_KEYDOWN = 2;  // SDL_KEYDOWN
constexpr int FILTER_QUIT = 12;    // SDL_QUIT

// The calls run_demo makes, as one table. Every field is called by run_demo
// only, in the order its start-up, frame loop and shutdown give.
struct DemoPlatform {
    time_t (*time)(time_t* t);
    void (*srand)(unsigned seed);
    int (*init)(Uint32 flags);
    int (*atexit)(void (*fn)());
    Uint8 (*event_state)(Uint8 type, int state);  // takes the desktop's event numbers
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
    // The run report: open_report gives a stream to write fps.txt's two
    // lines to, or null when the report cannot be written (no message);
    // close_report ends what open_report began.
    std::FILE* (*open_report)();
    void (*close_report)(std::FILE* report);
};

// The build's real SDL and C library: the desktop's in a native build, the
// page's in the web build. run_demo(hooks) runs on it.
#ifdef __EMSCRIPTEN__
extern const DemoPlatform PAGE_PLATFORM;
#else
extern const DemoPlatform DESKTOP_PLATFORM;
#endif

// run_demo on the platform given: the same start-up, frame loop and report.
int run_demo(const EffectHooks& hooks, const DemoPlatform& platform);

// The drawing half of one frame-loop pass: lock the screen where SDL needs it,
// let the effect draw, unlock. Returns false, having drawn nothing, if the
// lock failed.
bool draw_locked_frame(const EffectHooks& hooks, SDL_Surface* screen,
                       const DemoPlatform& platform);

// The first report line's value: frames over elapsed seconds, divided the way
// the effect asks. A run that ends within the second it began in reports its
// frame count, the rate as if one second had passed.
long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division);

// ---- what the platform files share --------------------------------------------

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
// any earlier report as it was. The desktop's and the page's open_report and
// close_report, and an offscreen run's that asks for a report.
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

// The screen of a platform that keeps its picture in memory (the offscreen
// one, the saver's): the demos' display mode over the given 800 x 600 pixels,
// red at bit 16, green at 8 and blue at 0, rows without padding, clipped to
// the whole screen as SDL would set it. The record and the format are the
// caller's; nothing is allocated.
inline void set_up_screen(SDL_Surface& screen, SDL_PixelFormat& format, Uint32* pixels) {
    format = {};
    format.BitsPerPixel = SCREEN_BPP;
    format.BytesPerPixel = SCREEN_BPP / 8;
    format.Rmask = 0x00FF0000u;
    format.Gmask = 0x0000FF00u;
    format.Bmask = 0x000000FFu;
    format.Rshift = 16;
    format.Gshift = 8;
    format.Bshift = 0;
    format.Aloss = 8;
    screen = {};
    screen.format = &format;
    screen.w = SCREEN_W;
    screen.h = SCREEN_H;
    screen.pitch = SCREEN_W * 4;
    screen.pixels = pixels;
    screen.clip_rect = {0, 0, SCREEN_W, SCREEN_H};
}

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
