// SPDX-License-Identifier: Zlib
// How the saver's 800 x 600 picture becomes the pixels of a window's image:
// where it lands, at what factor, and the pass that takes its lit pixels
// into the image. Plain arithmetic on memory: no X call, so that it runs
// (and is tested) without a display; the X session gives it the image's
// memory and puts the result.
#pragma once

#include "demo.h"

#include <cstdint>
#include <cstring>
#include <algorithm>

// The largest whole factor the picture is drawn at: 6400 x 4800, past an
// 8K screen. A bigger window gets this factor, centred on black, so that the
// image's memory stays bounded (123 MB at most) whatever size a window
// claims.
constexpr int MAX_SCALE = 8;

// How the window's pixels are made from the picture's 0x00RRGGBB words.
struct WindowFormat {
    int red_shift, green_shift, blue_shift;  // where each 8-bit channel goes
    std::uint32_t alpha;  // bits set in every pixel: a depth-32 visual's opaque alpha
    bool swap;            // the server's image byte order is not this machine's
    bool same;            // the window's pixel is the picture's word as it is
};

// The shift of an 8-bit channel mask, or -1 if the mask is not 8 adjacent bits.
int channel_shift(unsigned long mask);

// The format of a TrueColor visual of depth 24 or 32 with these channel
// masks, in images of 32 bits a pixel, in the server's byte order (swap:
// not this machine's). False if a mask is not 8 adjacent bits.
bool window_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask, int depth,
                   bool swap, WindowFormat* format);

inline std::uint32_t window_pixel(std::uint32_t word, const WindowFormat& f) {
    if (f.same) return word;
    const std::uint32_t v = (((word >> 16) & 0xFFu) << f.red_shift) | (((word >> 8) & 0xFFu) << f.green_shift) |
                            ((word & 0xFFu) << f.blue_shift) | f.alpha;
    return f.swap ? __builtin_bswap32(v) : v;
}

// The brighter of two picture words, channel by channel.
inline std::uint32_t brighter(std::uint32_t a, std::uint32_t b) {
    return std::max(a & 0xFF0000u, b & 0xFF0000u) | std::max(a & 0xFF00u, b & 0xFF00u) |
           std::max(a & 0xFFu, b & 0xFFu);
}

// How the picture meets a window of another size than its own.
enum SaverScaling {
    SAVER_FILL,   // covers the window, crisp, centred, cropped at the edges
    SAVER_WHOLE,  // the whole picture at the largest whole factor that fits, black around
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
Layout layout_for(int window_w, int window_h, SaverScaling scaling);

// The image the window is shown from: layout.image_w x layout.image_h pixels
// of 32 bits in the window's format, rows bytes_per_line apart. The X
// session owns it.
struct ImageMemory {
    char* data;
    int width, height;
    int bytes_per_line;
};

// Makes the image ready for the layout: the tables of a shrink, and (when
// blacken) the image black all over, with nothing remembered as lit. Call
// whenever the image or the layout is new, before scale_picture.
void begin_layout(const Layout& layout, const ImageMemory& image, const WindowFormat& format, bool blacken);

// Puts the 800 x 600 picture (rows pitch bytes apart) into the image, as the
// layout of the last begin_layout says, and leaves the picture black. At a
// whole factor each picture pixel is a k x k block of its grey, so that a
// star's cross stays a crisp cross. Shrunk, each star whose cross the
// picture shows whole (five pixels of one grey) is drawn as a cross of
// one-pixel arms where its centre lands, or, where another cross already
// is, up to two pixels aside, where the two stand clear of each other or
// else at least do not overlap; each other lit pixel (a
// cross cut by the picture's edge or partly hidden by another) makes the
// image pixel it falls in at least as bright as itself, unless a cross holds
// that pixel. So every star stays visible near its place, and in a crowd the
// crosses stay crosses. Only the pixels lit now or at the last call are
// written.
void scale_picture(std::uint32_t* picture, int pitch);

// Leaves the picture black as scale_picture does, without putting it into
// the image: for a frame that is not shown. The image keeps the last frame
// put, and the next scale_picture makes its lit pixels black again.
void drop_picture(std::uint32_t* picture, int pitch);

// Calls plot(x, y, word) for every lit pixel of the 800 x 600 picture (rows
// pitch bytes apart), in row order, and leaves the picture black: this pass
// reads every pixel, so it clears the few lit ones as it goes, and the
// picture is black for the next frame at no cost. A row is looked at eight
// pixels at a time: nearly all of them are black. A word whose colour bits
// are all zero is not lit, and is cleared all the same.
static_assert(SCREEN_W % 8 == 0);
template <typename Plot>
void take_lit_pixels(std::uint32_t* picture, int pitch, Plot plot) {
    for (int y = 0; y < SCREEN_H; ++y) {
        std::uint32_t* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(picture) +
                                                              static_cast<long>(y) * pitch);
        for (int x = 0; x < SCREEN_W; x += 8) {
            std::uint64_t a, b, c, d;
            std::memcpy(&a, row + x, 8);
            std::memcpy(&b, row + x + 2, 8);
            std::memcpy(&c, row + x + 4, 8);
            std::memcpy(&d, row + x + 6, 8);
            if ((a | b | c | d) == 0) continue;
            for (int i = x; i < x + 8; ++i)
                if (row[i] & 0xFFFFFFu) plot(i, y, row[i]);
            std::fill_n(row + x, 8, 0u);
        }
    }
}
