// SPDX-License-Identifier: Zlib
// The screensaver's platform: the demo shell drawing into an X window that
// a screensaver daemon (or the user) gives it, through Xlib.
//
// The screen is an 800 x 600, 32-bit picture in the saver's memory; frames
// shown are put into the window at most once a display refresh, as the
// scaling says (scaling.h): in a window that holds 800 x 600, each pixel a
// crisp k x k block, the picture covering the window and cropped at its
// edges, or (SAVER_WHOLE) all of it at the largest factor that fits, black
// around; in a smaller one, shrunk with each star kept a cross. The picture
// follows the window's size. With show_fps the frame rate is drawn in the
// bottom left corner. The millisecond clock is the monotonic one; the seed
// is the run's; there is no report. Its files: this table
// (platform_saver.cpp), the X session (x_session.h) and the scaling
// (scaling.h).
//
// The run ends, through run_demo's own end, when the window is
// destroyed, when its own window gets a key press or its close button, or
// after the number of frames asked for. SIGTERM, SIGINT and SIGHUP end the
// process at once by the signal itself, with nothing printed, as a
// screensaver daemon expects a hack to end; a lost connection to the display
// ends it at once with one line and status 1: nothing the saver holds needs
// to be written or given back first.
//
// The platform's state is process-wide: one run per process.
#pragma once

#include "platform.h"
#include "scaling.h"

#include <cstddef>

// Where the picture goes.
enum SaverTargetKind {
    SAVER_OWN_WINDOW,  // a resizable window of its own, titled with the caption
    SAVER_ROOT,        // the screen's root window
    SAVER_WINDOW,      // a window some other client made, by its id
};

struct SaverRun {
    const char* program = "lumidrift_saver";  // the name messages begin with
    SaverTargetKind target = SAVER_OWN_WINDOW;
    unsigned long window = 0;  // SAVER_WINDOW: the window's id
    unsigned seed = 0;         // the run's random seed
    Uint32 frames = 0;         // end after this many frames; 0: run until told to end
    SaverScaling scaling = SAVER_FILL;  // --whole: SAVER_WHOLE
    bool show_fps = false;     // --fps: the frame rate drawn in a corner
};

// How open_saver went.
enum SaverOpen {
    SAVER_OPENED,
    SAVER_NO_WINDOW,  // the window id names no window: a bad argument
    SAVER_FAILED,     // no display, or a window the saver cannot draw on
};

// Connects to the display ($DISPLAY) and checks the window the run names:
// that it exists and has a TrueColor visual of depth 24 or 32 with 8 bits
// per channel; for a window of its own, that the screen has such a visual,
// the default one or another. Opens no window. Also sets the signal
// dispositions above.
// On failure the reason is in error, one line without its program name or
// newline, and nothing is left open. Call once, before run_demo.
SaverOpen open_saver(const SaverRun& run, char* error, std::size_t error_size);

// The table for run_demo, once open_saver has succeeded.
DemoPlatform saver_platform();
