// SPDX-License-Identifier: Zlib
// The frame-rate line drawn in a window's bottom left corner, white on
// black, at about the size XScreenSaver's hacks show theirs (capitals some
// 17 pixels high): the X server's core font "fixed" (the server's default
// font where it has no such), each of its pixels drawn as a 2 x 2 block, as
// crisp as the stars.
//
// Not a scalable font through Xft: Xft now and then draws a number from the
// C library's one random generator, the demos' own, and the stars would no
// longer be those of the seed.
#pragma once

#include "window_format.h"

#include <X11/Xlib.h>

struct XText {
    GC gc;                 // white on black, in the font
    XFontStruct* font;
    Pixmap line;           // the line as the font draws it
    XImage* small;         // read back from it
    XImage* large;         // each pixel a block, as it is put
    int w, h;              // the font's size of the longest line
    char shown[64];        // the line the images hold
};

// Readies the text for the window, of that visual and depth. Does not
// return if there is no memory for its images: the process ends with its
// line.
void open_text(XText& text, Display* display, Window window, Visual* visual, int depth, const WindowFormat& format);

// Draws the line (at most 63 characters) on black in the window's bottom
// left corner.
void draw_text_line(XText& text, Display* display, Window window, int window_h, const char* line);
