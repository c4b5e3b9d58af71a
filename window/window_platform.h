// SPDX-License-Identifier: Zlib
// The table of a platform that shows the picture in a window of its own
// size (the screensavers): its screen is its own memory, which needs no
// lock, it writes no report, and its calendar clock is the C library's.
#pragma once

#include "platform.h"

// The platform's own calls, by name; the rest as above.
struct WindowPlatformCalls {
    SDL_Surface* (*open)(const char* caption);
    bool (*quit_requested)();
    Uint32 (*ticks)();
    void (*wait)(Uint32 ms);
    void (*present)(SDL_Surface* screen, Uint32 frame, bool last);
    void (*close)();
};

DemoPlatform window_platform(const WindowPlatformCalls& calls);
