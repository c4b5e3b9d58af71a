// SPDX-License-Identifier: Zlib
#include "window_platform.h"

#include <ctime>

namespace {

time_t calendar_clock() { return std::time(nullptr); }

}  // namespace

DemoPlatform window_platform(const WindowPlatformCalls& calls) {
    return DemoPlatform{
        .clock = calendar_clock,
        .open = calls.open,
        .quit_requested = calls.quit_requested,
        .lock = nullptr,  // the picture is the platform's own memory
        .unlock = nullptr,
        .ticks = calls.ticks,
        .wait = calls.wait,
        .present = calls.present,
        .open_report = nullptr,  // a screensaver writes no file
        .close_report = nullptr,
        .close = calls.close,
    };
}
