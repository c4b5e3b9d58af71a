// The demo shell: everything a demo process does apart from its effect.
//
// An effect hands the shell one EffectHooks record; run_demo seeds the random
// generator, lets the effect prepare, opens the display, lets the effect place
// its stars, runs the paced frame loop until a key press or quit request is
// pending, and writes the run report fps.txt.
#pragma once

#include <SDL.h>

#include <ctime>

constexpr int STAR_COUNT = 800;

constexpr int SCREEN_W = 800;
constexpr int SCREEN_H = 600;
constexpr int SCREEN_BPP = 32;
constexpr Uint32 VIDEO_FLAGS = SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;

// A pass that takes less than this between tick samples is padded out to it.
constexpr Uint32 FRAME_MS = 16;

constexpr const char* REPORT_FILE = "fps.txt";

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

// The SDL, clock and process calls run_demo makes, as one table, so that tests
// and benchmarks can drive the real shell without a display. SDL_PLATFORM is
// the real SDL and C library; nothing else belongs here.
struct DemoPlatform {
    time_t (*time)(time_t* t);
    void (*srand)(unsigned seed);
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

extern const DemoPlatform SDL_PLATFORM;

// Called once by each demo's main with its effect. Returns 0 after a normal
// run; an SDL failure writes one line to standard error and exits with 1.
int run_demo(const EffectHooks& hooks, const DemoPlatform& platform = SDL_PLATFORM);

// The drawing half of one frame-loop pass: lock the screen where SDL needs it,
// let the effect draw, unlock. Called by run_demo and by tools that render
// frames offscreen. Returns false, having drawn nothing, if the lock failed.
bool draw_locked_frame(const EffectHooks& hooks, SDL_Surface* screen,
                       const DemoPlatform& platform = SDL_PLATFORM);

// Paints the whole screen black, ready for the next frame. Called by run_demo
// after each flip and by offscreen tools after each frame.
void clear_frame(SDL_Surface* screen, const DemoPlatform& platform = SDL_PLATFORM);

// The first report line's value: frames over elapsed seconds, divided the way
// the effect asks. A run that ends within the second it began in reports its
// frame count, the rate as if one second had passed. Called by run_demo.
long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division);
