// SPDX-License-Identifier: Zlib
// The desktop's watchdog: the one place that knows the run's time limits and
// the faults of an X display, and ends the process when one comes, with the
// line that says what happened and status 1.
//
// The platform tells it each step of the run, from the demo's thread and in
// this order: opening (SDL_Init begins), SDL started, open (SDL_SetVideoMode
// returned), then shutting down and shut down around each SDL_Quit. SIGINT
// and SIGTERM it takes itself; the platform asks whether one has come.
#pragma once

#include <SDL.h>

// Before SDL_Init: SIGINT and SIGTERM become a quit request, SIGPIPE is
// ignored and the display has its time to open.
void watch_opening();

// SDL_Init has succeeded: from now on a lost X connection ends the demo.
void watch_sdl_started();

// Opening is over: screen is SDL_SetVideoMode's, or null when SDL_Init or
// SDL_SetVideoMode failed. A screen on X11 has its windows watched until
// shutting down.
void watch_open(SDL_Surface* screen);

// SDL shuts down from here (showing the cursor again, SDL_Quit), within its
// time; called again while shutting down, it leaves the time running.
void watch_shutting_down();
void watch_shut_down();

// Whether SIGINT or SIGTERM has come: a quit request that stays pending. The
// run then has its time to end, whatever the display does.
bool quit_signal_taken();
