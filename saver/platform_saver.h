// SPDX-License-Identifier: Zlib
// The screensaver's platform: the demo shell drawing into an X window that
// a screensaver daemon (or the user) gives it, through Xlib.
//
// The screen is an 800 x 600, 32-bit picture in the saver's memory; frames
// are put into the window as the picture-in-a-window room says (window/):
// laid out for the window's size (layout.h: filling it or whole, or shrunk
// with each star kept a cross), at most once per FRAME_MS and always the
// last (pacing.h). The picture follows the window's size. With show_fps the
// frame rate is drawn in the bottom left corner. The millisecond clock is
// the monotonic one; there is no report. Its files: this table
// (platform_saver.cpp) and the X session (x_session.h).
//
// The run ends, through run_demo's own end, when the window is destroyed,
// when its own window gets a key press or its close button, or after the
// plan's last frame; that frame then stays in the window until one of the
// others (or a signal) ends the saver. SIGTERM, SIGINT and SIGHUP end the
// process at once by the signal itself, with nothing printed, as a
// screensaver daemon expects a hack to end; a lost connection to the display
// ends it at once with one line and status 1: nothing the saver holds needs
// to be written or given back first.
//
// The platform's state is process-wide: one run per process.
#pragma once

#include "layout.h"
#include "platform.h"
#include "target.h"

#include <cstddef>

// What the command line asks of a run.
struct SaverRun {
    const char* program = "lumidrift_saver";  // the name messages begin with
    SaverTargetKind target = SAVER_OWN_WINDOW;
    unsigned long window = 0;  // SAVER_WINDOW: the window's id
    // The seed (--seed, else the clock as the demos seed) and --frames.
    RunPlan plan = {.seed_from_clock = true};
    PictureScaling scaling = PICTURE_FILL;  // --whole: PICTURE_WHOLE
    bool show_fps = false;     // --fps: the frame rate drawn in a corner
    bool background = false;   // --background: Wayland's background layer, ended only by a signal
};

// Connects to the display ($DISPLAY) and checks the window the run names:
// that it exists and has a TrueColor visual of depth 24 or 32 with 8 bits
// per channel; for a window of its own, that the screen has such a visual,
// the default one or another. Opens no window. The program sets the signal
// dispositions above (saver_signals.h) first.
// On failure the reason is in error, one line without its program name or
// newline, and nothing is left open. Call once, before run_demo.
SaverOpen open_saver(const SaverRun& run, char* error, std::size_t error_size);

// The table for run_demo, once open_saver has succeeded.
DemoPlatform saver_platform();
