// SPDX-License-Identifier: Zlib
// The offscreen platform: a DemoPlatform with no display, no keyboard and no
// real waiting, and the one offscreen screen.
//
// Everything that runs an effect without a display runs it through run_demo
// on this platform, so the frames are the shell's own: the renderer, the
// golden-frame tests, the benchmarks and the shell's tests. The "display" is
// an 800 x 600, 32-bit screen in static memory; the millisecond clock is
// simulated and moves only when the shell waits; the calendar clock stands
// still at the time the caller gives; the seed and the last frame are the
// caller's, in the plan it hands run_demo; and a sink may end the run early.
//
// The platform's state is process-wide: one run at a time.
#pragma once

#include "platform.h"

// The offscreen screen: 800 x 600 pixels, 32 bits, red at bit 16, green at 8
// and blue at 0 as the demos' display mode gives, rows without padding. It
// is made in static storage on the first call, black, and lives as long as
// the process; never free it. It needs no locking and no SDL call.
SDL_Surface* offscreen_screen();

// Called as each frame of an offscreen run is shown with the frame's number (from 1)
// and the screen as the effect drew it, before the shell clears it.
// Returning false ends the run after this frame.
typedef bool (*FrameSink)(Uint32 frame, const SDL_Surface* screen, void* context);

struct OffscreenRun {
    time_t clock = 0;            // what the calendar clock reads for the whole run
    FrameSink sink = nullptr;    // called as each frame is shown, if given
    void* context = nullptr;     // handed to the sink
    bool report = false;         // write fps.txt in the working directory, as a demo does
    bool start_only = false;     // the run starts (prepare, open, populate) and shows no frame
};

// A platform for one run as described; the screen is cleared when the run
// opens it.
DemoPlatform offscreen_platform(const OffscreenRun& run = {});

// The number of the last frame shown since offscreen_platform() was last
// called, 0 before the first.
Uint32 offscreen_frames();

// Runs the effect from its start as its demo would run with this seed, for
// frames 1 to last_frame (none: 0, the start alone), handing each frame to
// the sink; writes no report. Returns false if the sink stopped the run.
bool run_offscreen(const EffectHooks& hooks, unsigned seed, Uint32 last_frame, FrameSink sink,
                   void* context);
