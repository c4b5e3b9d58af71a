// SPDX-License-Identifier: Zlib
// The screensaver's platform on a Wayland compositor: the shell's 800 x 600
// picture laid out on every output by the picture-in-a-window room
// (window/), each output in its own pixels (its scale), on surfaces of the
// layer shell (wayland_views.h) or, where there is none, one full-screen
// toplevel. A buffer goes to a surface only when the compositor has asked
// for a frame, at most once per FRAME_MS, and the plan's last frame always
// once one is asked for: an output that is off or covered costs no copy.
// Frames are drawn at the demos' own pace as everywhere.
//
// The run ends (status 0, nothing printed) on a key, a click, the pointer
// moved, or a surface the compositor closed (an output that goes away only
// takes its own surface with it); with --background nothing but a signal
// ends it. SIGTERM, SIGINT and SIGHUP end it by the signal, as on X. While
// there is no output at all it waits for one, drawing nothing and using no
// CPU. The frame-rate line (--fps) is X's: nothing is drawn over the
// picture here.
#pragma once

#include "layout.h"
#include "platform.h"

#include <cstddef>

// Whether the environment names a Wayland connection: WAYLAND_DISPLAY or
// WAYLAND_SOCKET set and not empty.
bool wayland_named();

// Connects to the compositor and checks that it has what the run needs
// (a layer shell for --background). On failure the reason is in error, one
// line without the program's name, and nothing is left open. Call once,
// before run_demo.
// Messages begin with program; background: the background layer
// (--background), scaling: fill or whole (--whole).
bool open_wayland_saver(const char* program, bool background, PictureScaling scaling, char* error,
                        std::size_t error_size);

// The table for run_demo, once open_wayland_saver has succeeded.
DemoPlatform wayland_platform();
