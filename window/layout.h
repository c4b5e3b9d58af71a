// SPDX-License-Identifier: Zlib
// Where the 800 x 600 picture lands in a window of another size, and at
// what factor: plain arithmetic, the same for every platform that shows the
// picture in a window of its own size (the X saver, the Windows
// screensavers).
#pragma once

#include "demo.h"

// The largest whole factor the picture is drawn at: 6400 x 4800, past an
// 8K screen. A bigger window gets this factor, centred on black, so that an
// image's memory stays bounded (123 MB at most) whatever size a window
// claims.
constexpr int MAX_SCALE = 8;

// How the picture meets a window of another size than its own.
enum PictureScaling {
    PICTURE_FILL,   // covers the window, crisp, centred, cropped at the edges
    PICTURE_WHOLE,  // the whole picture at the largest whole factor that fits, black around
};

// Where the picture lands in a window, and how it is scaled. The picture
// may reach past the window's edges (cropped); the image is the part of it
// inside the window.
struct Layout {
    int window_w, window_h;  // the window's size this layout was made for
    int scale;               // the whole factor, or 0 when shrunk to fit
    int x, y, w, h;          // the picture's place and size in the window
    int image_x, image_y, image_w, image_h;  // the image's place and size in the window
};

// The layout for a window of that size. A window that holds 800 x 600 gets
// a whole factor, each picture pixel a k x k block, centred: filling, the
// smallest factor whose picture reaches across the window one way or the
// other, cropped where it reaches past (on 1920 x 1080, 2x: 1600 x 1200, 60
// rows cropped, black at the sides); whole, the largest factor that fits,
// black around. Either way at most MAX_SCALE. A smaller window gets the
// whole picture shrunk to fit, keeping 4:3, centred. A size under 1 is taken
// as 1.
Layout layout_for(int window_w, int window_h, PictureScaling scaling);

// A rectangle of the window, in its pixels.
struct WindowRect {
    int x, y, w, h;
};

// Picture pixel (x, y)'s k x k block at a whole factor, in the window's
// pixels, as much of it as lies in the image; w or h is 0 where none does.
WindowRect block_in_window(const Layout& layout, int x, int y);
