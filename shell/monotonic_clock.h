// SPDX-License-Identifier: Zlib
// The millisecond clock of the platforms that run on a POSIX monotonic
// clock (the screensavers on X and on Wayland): milliseconds since a start
// taken from it, wrapping at 2^32 as the shell's ticks do.
#pragma once

#include <SDL.h>

#include <time.h>

inline timespec monotonic_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

inline Uint32 monotonic_ms_since(const timespec& start) {
    const timespec now = monotonic_now();
    return static_cast<Uint32>((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000);
}
