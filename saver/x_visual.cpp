// SPDX-License-Identifier: Zlib
#include "x_visual.h"

#include <X11/Xutil.h>

#include <bit>

namespace {

// 32 bits per pixel in the server's images of this depth.
bool images_of_32_bits(Display* display, int depth) {
    int count = 0;
    // count starts at 0, so a null list skips the loop and the answer is false.
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return found;
}

}  // namespace

const char* visual_class_name(int c) {
    switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "unknown";
    }
}

bool read_window_format(Display* display, Visual* visual, int depth, WindowFormat* f) {
    // DirectColor has channel masks too, but its pixels pass through a colormap, so it is refused.
    // Depth alone does not settle the image layout: a server may pack depth 24 into 24 bits a
    // pixel, which the next test rejects.
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
    if (!images_of_32_bits(display, depth)) return false;
    // The flag passed on is true when the server's byte order differs from this machine's, as with
    // an MSBFirst server seen from a little-endian host.
    const int host_order = (std::endian::native == std::endian::little) ? LSBFirst : MSBFirst;
    return window_format(visual->red_mask, visual->green_mask, visual->blue_mask, depth,
                         ImageByteOrder(display) != host_order, f);
}

bool choose_own_visual(Display* d, int s, Visual** visual, int* depth, WindowFormat* format) {
    *visual = DefaultVisual(d, s);
    *depth = DefaultDepth(d, s);
    if (read_window_format(d, *visual, *depth, format)) return true;
    for (const int candidate : {24, 32}) {
        XVisualInfo info;
        // info is filled only on a match, so the match has to be tested before info.visual is
        // read.
        if (XMatchVisualInfo(d, s, candidate, TrueColor, &info) &&
            read_window_format(d, info.visual, candidate, format)) {
            *visual = info.visual;
            *depth = candidate;
            return true;
        }
    }
    // The loop writes the visual and depth only on success, so both still hold the defaults here.
    return false;
}
