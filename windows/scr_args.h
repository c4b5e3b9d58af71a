// SPDX-License-Identifier: Zlib
// The command line of a lumidrift .scr, read and checked in full before any
// window is made. Windows starts a screensaver as
//   NAME.scr /s             full screen, the screensaver itself
//   NAME.scr /p HWND        into the preview window HWND of the settings page
//   NAME.scr /c[:HWND]      its settings dialog, owned by HWND when given
//   NAME.scr                (double-clicked) as /c
// with "/" or "-", either case, and ":" or a space before a number. Beside
// them --seed N and --frames N, as lumidrift_saver takes them. Plain C++:
// no Windows header, so that its cases run on any machine.
#pragma once

#include <cstdint>
#include <string>

enum ScrMode {
    SCR_MODE_SCREEN,    // /s
    SCR_MODE_PREVIEW,   // /p HWND
    SCR_MODE_SETTINGS,  // /c, /c:HWND or nothing
};

struct ScrArgs {
    ScrMode mode = SCR_MODE_SETTINGS;
    std::uintptr_t window = 0;  // /p: the preview window; /c: the owner, 0 for none
    bool seeded = false;        // --seed given; otherwise the clock seeds, as in the demos
    unsigned seed = 0;
    std::uint32_t frames = 0;   // --frames: the last frame drawn, then shown until the end; 0 for none
};

enum ScrArgsResult { SCR_ARGS_RUN, SCR_ARGS_BAD };

// Reads argv[1..argc-1]. SCR_ARGS_BAD comes with a one-line reason in error.
ScrArgsResult parse_scr_args(int argc, const char* const* argv, ScrArgs& args, std::string& error);
