// SPDX-License-Identifier: Zlib
// The demo shell: everything a demo process does apart from its effect.
//
// An effect hands the shell one EffectHooks record; run_demo seeds the random
// generator, lets the effect prepare, opens the display, lets the effect place
// its stars, runs the paced frame loop until a key press or quit request is
// pending, and writes the run report fps.txt.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <ctime>

constexpr int STAR_COUNT = 800;

constexpr int SCREEN_W = 800;
constexpr int SCREEN_H = 600;
constexpr int SCREEN_BPP = 32;
constexpr Uint32 VIDEO_FLAGS = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;

// A pass that takes less than this between tick samples is padded out to it.
constexpr Uint32 FRAME_MS = 16;

constexpr const char* REPORT_FILE = "fps.txt";

// The event filter switches off SDL 1.2's event types 0 to 31 but these two,
// in SDL 1.2's own numbers, whatever numbers the platform's SDL uses.
constexpr int FILTER_LAST_TYPE = 31;
constexpr int FILTER_KEYDOWN = 2;  // SDL_KEYDOWN
constexpr int FILTER_QUIT = 12;    // SDL_QUIT

// A star position or shape point.
struct Vec3f {
    float x, y, z;
};

// How the report turns frames and seconds into a rate. The morph demo has
// always divided as signed numbers, the other two as unsigned; the difference
// shows only when the calendar clock is set back during a run.
enum RateDivision { RATE_UNSIGNED, RATE_SIGNED };

// What an effect gives the shell. The hooks never lock, unlock, flip or clear
// the screen; the screen is lent to them for the length of each call.
struct EffectHooks {
    const char* caption;  // window and icon title, lives for the whole run
    // Called once, after seeding and before SDL is initialised; may be null.
    void (*prepare)();
    // Called once with the screen, after the display, caption and hidden
    // cursor are set and before the first tick sample; may be null.
    void (*populate)(SDL_Surface* screen);
    // Called once per frame-loop pass with the screen, locked where SDL
    // needs it; always present.
    void (*draw_frame)(SDL_Surface* screen);
    RateDivision rate_division;
};

// The SDL, clock, file and process calls run_demo makes, as one table, so that
// tests, benchmarks and offscreen tools drive the real shell without a display.
// Each platform is one file, chosen by the build: platform_sdl.cpp (the
// desktop's SDL and C library), platform_web.cpp (emscripten's SDL in a page)
// and platform_null.cpp (an offscreen screen and a simulated clock). Every
// field is called by run_demo only, in the order its start-up, frame loop and
// shutdown give.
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

// The real SDL and C library of this build, the platform run_demo uses unless
// told otherwise: the desktop's (platform_sdl.cpp) or, in the web build, the
// page's (platform_web.cpp).
extern const DemoPlatform SDL_PLATFORM;

// Called once by each demo's main with its effect, and by offscreen runs
// (run_offscreen, the benchmarks, the tests) with the offscreen platform.
// Returns 0 after a normal run; an SDL failure writes one line to standard
// error and exits with 1.
int run_demo(const EffectHooks& hooks, const DemoPlatform& platform = SDL_PLATFORM);

// The drawing half of one frame-loop pass: lock the screen where SDL needs it,
// let the effect draw, unlock. Called by run_demo in every pass (offscreen
// runs included) and by the morph's tests. Returns false, having drawn
// nothing, if the lock failed.
bool draw_locked_frame(const EffectHooks& hooks, SDL_Surface* screen,
                       const DemoPlatform& platform = SDL_PLATFORM);

// Paints the whole screen black, ready for the next frame. Called by run_demo
// after each flip, on whichever platform it runs.
void clear_frame(SDL_Surface* screen, const DemoPlatform& platform);

// The first report line's value: frames over elapsed seconds, divided the way
// the effect asks. A run that ends within the second it began in reports its
// frame count, the rate as if one second had passed. Called by run_demo.
long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division);
