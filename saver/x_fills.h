// SPDX-License-Identifier: Zlib
// A frame's changed blocks sent to the X server as filled rectangles, for a
// picture drawn at a large whole factor.
#pragma once

#include "window_image.h"

#include <X11/Xlib.h>

// Fills what the image's last scale_picture changed, at a whole factor,
// into the window: black (the black GC's foreground) where the frame before
// was lit and this one is not, and each lit block in its colour, one
// request per colour, through the colour GC. A block lit again is only
// filled in its new colour, so that it never shows black between. The
// window then shows what the image holds. Queues the requests only.
void fill_blocks(Display* display, Drawable window, GC black, GC colour, const WindowImage& image);
