// SPDX-License-Identifier: Zlib
// The Windows screensaver's platform: the demo shell drawing with GDI into a
// window of its own over the whole virtual desktop (every monitor), or into
// the preview window Windows' Screen Saver settings give it.
//
// The screen is an 800 x 600, 32-bit picture in memory. Each picture put
// into the window is that frame as the picture-in-a-window room lays it out
// (window/layout.h), on each monitor for the monitor's size: by default at the
// smallest whole factor k whose picture reaches across the monitor's width
// or its height, each pixel a k x k block, centred, cropped where it is
// larger (a 1920 x 1080 screen shows it at 2x, 30 of its 600 rows lost at
// the top and at the bottom); as the setting "whole" at the largest k that
// shows all of it, black around. A window smaller than the picture (the
// settings' preview) shows it shrunk with every star still a cross. One
// pass over the frame feeds every monitor's image (window/window_image.h).
// A picture is put at most once per FRAME_MS, the first and the run's last
// always (window/pacing.h); every frame is drawn, so the motion is the
// demos' own. The millisecond clock is the performance counter; there is no
// report and no file.
//
// Full screen, the run ends on a key, a click, the pointer moving more than
// POINTER_SLACK pixels, another program taking the foreground, or the window
// being closed, and the picture goes at once; a preview ends when its
// window goes. After the run's last frame (a plan's, --frames), that frame
// stays in the window until one of those ends.
//
// The platform's state is process-wide: one run per process.
#pragma once

#include "layout.h"
#include "platform.h"

#include <cstddef>
#include <cstdint>

// How far the pointer may move (a nudge of the desk) without ending the
// screensaver, in pixels either way.
constexpr int POINTER_SLACK = 4;

enum ScrTarget {
    SCR_FULL_SCREEN,  // a window of its own over the virtual desktop
    SCR_PREVIEW,      // a child of the window named
};

struct ScrRun {
    const char* program = "lumidrift";  // the name messages begin with
    ScrTarget target = SCR_FULL_SCREEN;
    std::uintptr_t parent = 0;  // SCR_PREVIEW: the preview window's handle
    PictureScaling scaling = PICTURE_FILL;
};

// How open_scr went.
enum ScrOpen {
    SCR_OPENED,
    SCR_NO_WINDOW,  // the preview window named does not exist: a bad argument
};

// Checks the window the run names and readies the clock; makes no window.
// On failure the reason is in error, one line without its program name.
// Call once, before run_demo.
ScrOpen open_scr(const ScrRun& run, char* error, std::size_t error_size);

// The table for run_demo, once open_scr has succeeded.
DemoPlatform scr_platform();
