// SPDX-License-Identifier: Zlib
// Where the screensaver draws, and how opening it went: shared by its
// command line, its platform and its X session.
#pragma once

enum SaverTargetKind {
    SAVER_OWN_WINDOW,  // a resizable window of its own, titled with the caption
    SAVER_ROOT,        // the screen's root window
    SAVER_WINDOW,      // a window some other client made, by its id
};

// How opening the display and the window went.
enum SaverOpen {
    SAVER_OPENED,
    SAVER_NO_WINDOW,  // the window id names no window: a bad argument
    SAVER_FAILED,     // no display, or a window the saver cannot draw on
};
