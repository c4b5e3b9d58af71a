// SPDX-License-Identifier: Zlib
// The demo shell as an effect sees it: the screen it is lent, the records it
// shares, and the one table of hooks it hands the shell.
//
// An effect hands the shell one EffectHooks record; run_demo seeds the random
// generator, lets the effect prepare, opens the display, lets the effect place
// its stars, runs the paced frame loop until a key press or quit request is
// pending, and writes the run report fps.txt. How the shell reaches SDL, the
// clock and the report is the platforms' business (platform.h), not the
// effects'.
#pragma once

#include <SDL.h>

constexpr int STAR_COUNT = 800;

constexpr int SCREEN_W = 800;
constexpr int SCREEN_H = 600;
constexpr int SCREEN_BPP = 32;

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
    // Runs once, after seeding and before SDL is initialised: it may draw
    // random numbers but must not touch the screen. May be null.
    void (*prepare)();
    // Runs once with the screen, after the display, caption and hidden
    // cursor are set and before the first tick sample; may be null.
    void (*populate)(SDL_Surface* screen);
    // Runs once per frame-loop pass with the screen, locked where SDL needs
    // it; always present.
    void (*draw_frame)(SDL_Surface* screen);
    RateDivision rate_division;
};

// A demo's whole run on this build's display: the desktop's SDL or, in the
// web build, the page's. Returns 0 after a normal run; an SDL failure writes
// one line to standard error and ends the process with status 1.
int run_demo(const EffectHooks& hooks);
