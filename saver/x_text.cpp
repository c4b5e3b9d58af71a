// SPDX-License-Identifier: Zlib
#include "x_text.h"

#include "x_session.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LONGEST = 63;  // characters of a line
constexpr int BLOCK = 2;     // each of the font's pixels a BLOCK x BLOCK square
constexpr int MARGIN = 4;

// An image of w x h in the window's format, its memory the process's own.
XImage* make_image(Display* d, Visual* visual, int depth, int w, int h) {
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) fail_now("no memory for the frame rate's line");
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), h));
    if (!image->data) fail_now("no memory for the frame rate's line");
    return image;
}

}  // namespace

void open_text(XText& t, Display* d, Window window, Visual* visual, int depth, const WindowFormat& f) {
    XGCValues v = {};
    v.foreground = window_pixel(0xFFFFFFu, f);
    v.background = f.alpha;  // black
    v.graphics_exposures = False;
    unsigned long mask = GCForeground | GCBackground | GCGraphicsExposures;
    t.font = XLoadQueryFont(d, "fixed");
    if (t.font) {
        v.font = t.font->fid;
        mask |= GCFont;
    }
    t.line = XCreatePixmap(d, window, 1, 1, static_cast<unsigned>(depth));  // replaced below, once the size is known
    t.gc = XCreateGC(d, t.line, mask, &v);
    if (!t.font) t.font = XQueryFont(d, XGContextFromGC(t.gc));
    const int advance = t.font ? std::max<int>(t.font->max_bounds.width, 1) : 6;
    const int ascent = t.font ? t.font->ascent : 10, descent = t.font ? t.font->descent : 3;
    t.w = advance * LONGEST;
    t.h = ascent + descent;
    XFreePixmap(d, t.line);
    t.line = XCreatePixmap(d, window, static_cast<unsigned>(t.w), static_cast<unsigned>(t.h),
                           static_cast<unsigned>(depth));
    t.small = make_image(d, visual, depth, t.w, t.h);
    t.large = make_image(d, visual, depth, t.w * BLOCK, t.h * BLOCK);
    t.shown[0] = '\0';
}

void draw_text_line(XText& t, Display* d, Window window, int window_h, const char* line) {
    const int length = static_cast<int>(strnlen(line, LONGEST));
    const int ascent = t.font ? t.font->ascent : 10;
    const int w = std::min(t.font ? XTextWidth(t.font, line, length) : 6 * length, t.w);
    if (std::strncmp(line, t.shown, sizeof t.shown) != 0) {
        // A new line, once a second: drawn by the server, read back and
        // made into blocks here, so that a frame puts only the result.
        XDrawImageString(d, t.line, t.gc, 0, ascent, line, length);
        XGetSubImage(d, t.line, 0, 0, static_cast<unsigned>(t.w), static_cast<unsigned>(t.h), AllPlanes, ZPixmap,
                     t.small, 0, 0);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(t.small, x, y);
                for (int j = 0; j < BLOCK; ++j)
                    for (int i = 0; i < BLOCK; ++i) XPutPixel(t.large, x * BLOCK + i, y * BLOCK + j, p);
            }
        std::strncpy(t.shown, line, sizeof t.shown - 1);
        t.shown[sizeof t.shown - 1] = '\0';
    }
    const int y = std::max(window_h - MARGIN - t.h * BLOCK, 0);
    XPutImage(d, window, t.gc, t.large, 0, 0, MARGIN, y, static_cast<unsigned>(w * BLOCK),
              static_cast<unsigned>(t.h * BLOCK));
}
