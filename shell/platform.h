// SPDX-License-Identifier: Zlib
// The demo shell as its platforms see it: the seam between run_demo and the
// place a demo runs in, shaped like the run itself.
//
// run_demo asks the platform for the time, seeds the random generator as its
// caller's plan says, has the platform open a screen, asks each pass whether
// to stop, draws into the screen, waits out the rest of the frame and has the
// platform show it, then writes the report and has the platform close. The
// run counts the frames and ends after the plan's last one; a platform is
// told each frame's number and whether it is the last. A platform is one
// table of these calls, filled by field name; the fields a platform has
// nothing for are null, and say so below. The platforms:
//   shell/platform_sdl.cpp        the seam made of SDL 1.2 calls, which the
//                                 desktop's and the page's platforms fill
//   desktop/platform_desktop.cpp  the desktop's SDL, which tells its
//                                 watchdog (desktop/watchdog.h) each step
//   web/platform_page.cpp         emscripten's SDL in a page
//   saver/platform_saver.cpp      an X window, for the screensaver
//   windows/platform_windows.cpp  a GDI window, for the Windows screensavers
//   wayland/platform_wayland.cpp  a Wayland compositor's outputs, for the
//                                 screensaver there
// (the three show the picture in a window of another size through window/)
//   shell/platform_offscreen.cpp  a screen in memory and a simulated clock,
//                                 for the renderer, benchmarks and tests
// Effects do not include this header.
#pragma once

#include "demo.h"

#include <cstdio>
#include <ctime>

// A pass that takes less than this between tick samples is padded out to it.
constexpr Uint32 FRAME_MS = 16;

// Every call is made by run_demo only, in the order its start-up, frame loop
// and end give, once per run; a platform keeps its state process-wide.
struct DemoPlatform {
    // The calendar clock in whole seconds: the start of the run, the report's
    // samples, and the seed of a plan that seeds from the clock.
    time_t (*clock)();
    // Opens the display titled with the caption and gives its 800 x 600,
    // 32-bit screen, which the effects draw on until close. Does not return
    // if the display cannot be opened: the process ends with its line. What
    // each platform hears from then on:
    //   SDL (desktop, page)  key presses and requests to end; nothing else
    //                        is queued
    //   X saver              key presses and the close button of its own
    //                        window; its window's size, exposures and
    //                        destruction, whoever owns it
    //   Windows              keys, clicks, pointer moves, the foreground
    //                        lost, the close and the end of the preview's
    //                        window; the desktop's size
    //   offscreen            nothing: its sink alone may end the run
    SDL_Surface* (*open)(const char* caption);
    // Whether the run is to end now: a key press, a request to close or the
    // platform's own end. The SDL seam looks without taking anything off
    // its queue (a pending event stays for SDL to drop at its end); the X
    // saver and Windows take every event or message waiting and act on it
    // (a resize, an exposure, the pointer); offscreen asks its sink's answer.
    bool (*quit_requested)();
    // Held around each draw_frame. Null, both, where the screen is plain
    // memory. lock does not return if the screen cannot be locked.
    void (*lock)(SDL_Surface* screen);
    void (*unlock)(SDL_Surface* screen);
    // Milliseconds of a clock that only moves forward, wrapping at 2^32,
    // and a wait of that many.
    Uint32 (*ticks)();
    void (*wait)(Uint32 ms);
    // Frame number `frame` (from 1) is drawn: the platform shows it or drops
    // it, and leaves the screen black for the next. last: the plan's last
    // frame, after which the run ends. SDL and offscreen show every frame;
    // the two screensavers put a frame into their window at most once per
    // FRAME_MS (window/pacing.h), and always the first and the last.
    void (*present)(SDL_Surface* screen, Uint32 frame, bool last);
    // The run report: a stream to write fps.txt's two lines to, or null when
    // it cannot be written (no message); close_report ends what open_report
    // began. Both null where a run writes no report (the screensavers, and
    // the offscreen platform unless asked for one).
    std::FILE* (*open_report)();
    void (*close_report)(std::FILE* report);
    // Gives back the display and whatever open took. After a plan's last
    // frame the screensavers keep that frame shown here until they are
    // ended as any run is (a key, a click, their window gone, a signal); the
    // desktop and the page have no last frame. Null where nothing is held
    // (offscreen).
    void (*close)();
};

// What the run's caller decides for it: its seed and its length.
struct RunPlan {
    unsigned seed = 0;            // the random seed, unless seed_from_clock
    bool seed_from_clock = false; // seeded by a fresh calendar clock sample
                                  // taken right after the start time, as a
                                  // desktop demo has always been
    Uint32 last_frame = 0;        // the run ends after showing this frame;
                                  // 0: when the platform says so
};

// run_demo on the platform given, as planned: the same start-up, frame loop
// and report on every platform.
int run_demo(const EffectHooks& hooks, const DemoPlatform& platform, const RunPlan& plan);

// The first report line's value: frames over elapsed seconds, divided the way
// the effect asks. A run that ends within the second it began in reports its
// frame count, the rate as if one second had passed.
long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division);

// The screen of a platform that keeps its picture in memory (the offscreen
// one, the screensavers'): the demos' display mode over the given 800 x 600 pixels,
// red at bit 16, green at 8 and blue at 0, rows without padding, clipped to
// the whole screen as SDL would set it. It needs no locking. The record and
// the format are the caller's; nothing is allocated.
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
