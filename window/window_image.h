// SPDX-License-Identifier: Zlib
// The 800 x 600 picture made into the pixels of a window's image, as its
// layout (layout.h) says, in the window's format (window_format.h): plain
// arithmetic on memory, no call of any display, so that it runs (and is
// tested) without one. The platform gives each image's memory and shows the
// result.
//
// Each image has a record of its own, which the platform owns (one per
// window, monitor or buffer) and hands to each call: the record remembers
// what its image holds, so that a frame writes only the pixels lit now or
// in the frame that image last took. One pass over the picture's lit
// pixels feeds every image handed to it. Nothing here is allocated and
// nothing is kept outside the records.
#pragma once

#include "layout.h"
#include "window_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// An image's memory: width x height pixels of 32 bits in the window's
// format, rows bytes_per_line apart. The platform owns it.
struct ImageMemory {
    char* data;
    int width, height;
    int bytes_per_line;
};

constexpr int PICTURE_PIXELS = SCREEN_W * SCREEN_H;

// One image and what the scaling keeps of it between frames, about 6 MB:
// keep it in static storage. Read its fields; only the calls below write
// them.
struct WindowImage {
    Layout layout;
    ImageMemory memory;
    WindowFormat format;
    // At a whole factor, the picture's columns and rows the image shows;
    // shrunk, each picture column's and row's image column and row.
    int first_column, end_column, first_row, end_row;
    int column_of[SCREEN_W];
    int row_of[SCREEN_H];
    // What the last scale_picture lit: at a whole factor, picture pixel
    // indices (x + y * 800) and the window pixel each block was given;
    // shrunk, image pixel indices (column + row * the image's width).
    std::uint32_t lit[PICTURE_PIXELS];
    int lit_count;
    // The part of the window the last scale_picture wrote (black where the
    // frame before was lit, and what this one lit), in the window's pixels;
    // w or h is 0 when it wrote nothing. A compositor's damage.
    WindowRect changed;
    union {
        // At a whole factor: the window pixel of each lit block, and the
        // blocks the call before lit, which the last one made black again.
        struct {
            std::uint32_t lit_pixel[PICTURE_PIXELS];
            std::uint32_t unlit[PICTURE_PIXELS];
            int unlit_count;
        } whole;
        // Shrunk: the brightest picture word so far of each image pixel,
        // with the marks of the crosses (window_image.cpp).
        std::uint32_t brightest[PICTURE_PIXELS];
    };
};

// Makes the record ready for the layout and the image's memory: the tables
// of a shrink, and (when blacken) the image black all over, with nothing
// remembered as lit. Call whenever the image or the layout is new, before
// scale_picture; without blacken, the memory must be black but for what the
// record remembers (nothing, after a first begin_layout of this memory).
void begin_layout(WindowImage& image, const Layout& layout, const ImageMemory& memory, const WindowFormat& format,
                  bool blacken);

// Puts the 800 x 600 picture (rows pitch bytes apart) into each of the count
// images, each as its layout says, in one pass over the picture, and leaves
// the picture black. At a whole factor each picture pixel is a k x k block
// of its grey, so that a star's cross stays a crisp cross. Shrunk, each star
// whose cross the picture shows whole (five pixels of one grey) is drawn as
// a cross of one-pixel arms where its centre lands, or, where another cross
// already is, up to two pixels aside, where the two stand clear of each
// other or else at least do not overlap; each other lit pixel (a cross cut
// by the picture's edge or partly hidden by another) makes the image pixel
// it falls in at least as bright as itself, unless a cross holds that
// pixel. So every star stays visible near its place, and in a crowd the
// crosses stay crosses. In each image only the pixels lit now or at its last
// call are written.
void scale_picture(std::uint32_t* picture, int pitch, WindowImage* const images[], int count);
inline void scale_picture(std::uint32_t* picture, int pitch, WindowImage& image) {
    WindowImage* const one[] = {&image};
    scale_picture(picture, pitch, one, 1);
}

// Leaves the picture black as scale_picture does, without putting it into
// any image: for a frame that is not shown. Each image keeps the frame it
// last took.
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
