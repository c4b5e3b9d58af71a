// A DemoPlatform with no display, no keyboard and no real waiting.
//
// Tests and benchmarks hand it to run_demo to run the real shell and a real
// effect offscreen: the "display" is an 800 x 600, 32-bit surface in memory,
// the millisecond clock is simulated and only moves when the shell delays,
// and a key press is "pending" once the requested number of frames has been
// flipped. The calendar clock is the real time(); a caller that needs a
// fixed seed or report can replace the time field of the returned table.
//
// The platform's state is process-wide: one run at a time.
#pragma once

#include "demo.h"

// Starts a fresh run of frames_to_run frames (0 ends the run before the first
// frame): the frame count and the simulated clock go back to 0. The screen
// surface is created by the first run's set_video_mode and kept, cleared to
// black, for every later run.
DemoPlatform null_platform(Uint32 frames_to_run);

// The offscreen screen, or null before the first set_video_mode.
SDL_Surface* null_platform_screen();

// Frames flipped since null_platform() was last called.
Uint32 null_platform_frames();

