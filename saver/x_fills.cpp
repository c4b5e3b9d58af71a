// SPDX-License-Identifier: Zlib
#include "x_fills.h"

#include <algorithm>

namespace {

// A frame's changed blocks as rectangles; the lit ones in the order of their
// colours, each a key of its pixel above its place in the record's list, so
// that they sort as plain numbers; and which blocks this frame lit.
XRectangle rectangles[PICTURE_PIXELS];
std::uint64_t by_colour[PICTURE_PIXELS];
bool lit_now[PICTURE_PIXELS];

XRectangle rectangle_of(const Layout& layout, std::uint32_t index) {
    const WindowRect r = block_in_window(layout, static_cast<int>(index % SCREEN_W), static_cast<int>(index / SCREEN_W));
    return {static_cast<short>(r.x), static_cast<short>(r.y), static_cast<unsigned short>(r.w),
            static_cast<unsigned short>(r.h)};
}

}  // namespace

void fill_blocks(Display* d, Drawable window, GC black, GC colour, const WindowImage& image) {
    const Layout& l = image.layout;
    for (int i = 0; i < image.lit_count; ++i) lit_now[image.lit[i]] = true;
    // Black first, where nothing is lit now: a block lit again is only
    // filled in its new colour, so that it never shows black between.
    int n = 0;
    for (int i = 0; i < image.whole.unlit_count; ++i)
        if (!lit_now[image.whole.unlit[i]]) rectangles[n++] = rectangle_of(l, image.whole.unlit[i]);
    if (n > 0) XFillRectangles(d, window, black, rectangles, n);
    for (int i = 0; i < image.lit_count; ++i) {
        by_colour[i] = std::uint64_t{image.whole.lit_pixel[i]} << 32 | static_cast<std::uint32_t>(i);
        lit_now[image.lit[i]] = false;
    }
    std::sort(by_colour, by_colour + image.lit_count);
    for (int i = 0; i < image.lit_count;) {
        const std::uint32_t v = static_cast<std::uint32_t>(by_colour[i] >> 32);
        n = 0;
        for (; i < image.lit_count && static_cast<std::uint32_t>(by_colour[i] >> 32) == v; ++i)
            rectangles[n++] = rectangle_of(l, image.lit[static_cast<std::uint32_t>(by_colour[i])]);
        // The image holds the pixel in the server's byte order; a colour to
        // fill with is a plain number.
        XSetForeground(d, colour, image.format.swap ? __builtin_bswap32(v) : v);
        XFillRectangles(d, window, colour, rectangles, n);
    }
}

