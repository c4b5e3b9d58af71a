// SPDX-License-Identifier: Zlib
#include "scaling.h"

#include <bit>

int channel_shift(unsigned long mask) {
    if (mask == 0) return -1;
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xFFu ? shift : -1;
}

bool window_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask, int depth,
                   bool swap, WindowFormat* f) {
    f->red_shift = channel_shift(red_mask);
    f->green_shift = channel_shift(green_mask);
    f->blue_shift = channel_shift(blue_mask);
    if (f->red_shift < 0 || f->green_shift < 0 || f->blue_shift < 0) return false;
    const unsigned long colours = red_mask | green_mask | blue_mask;
    f->alpha = depth == 32 ? static_cast<std::uint32_t>(~colours) : 0u;
    f->swap = swap;
    f->same = f->red_shift == 16 && f->green_shift == 8 && f->blue_shift == 0 && f->alpha == 0 && !f->swap;
    return true;
}

Layout layout_for(int window_w, int window_h) {
    window_w = std::max(window_w, 1);
    window_h = std::max(window_h, 1);
    Layout l = {window_w, window_h, 0, 0, 0, 0, 0};
    if (window_w >= SCREEN_W && window_h >= SCREEN_H) {
        l.scale = std::min({window_w / SCREEN_W, window_h / SCREEN_H, MAX_SCALE});
        l.w = SCREEN_W * l.scale;
        l.h = SCREEN_H * l.scale;
    } else if (static_cast<long>(window_w) * SCREEN_H <= static_cast<long>(window_h) * SCREEN_W) {
        l.w = window_w;  // the width decides
        l.h = std::max(1, static_cast<int>(static_cast<long>(window_w) * SCREEN_H / SCREEN_W));
    } else {
        l.h = window_h;
        l.w = std::max(1, static_cast<int>(static_cast<long>(window_h) * SCREEN_W / SCREEN_H));
    }
    l.x = (window_w - l.w) / 2;
    l.y = (window_h - l.h) / 2;
    return l;
}

namespace {

// The layout, image and format of the last begin_layout.
Layout layout;
ImageMemory image;
WindowFormat format;

// Shrunk to fit, image column c covers picture columns column_start[c] to
// column_start[c + 1] - 1, and likewise for rows: every picture pixel falls
// in exactly one block, none is dropped. column_of and row_of give each
// picture column's and row's image column and row.
int column_start[SCREEN_W + 1];
int row_start[SCREEN_H + 1];
int column_of[SCREEN_W];
int row_of[SCREEN_H];

// A frame is a few thousand lit pixels on black, so only those go into the
// image, and only those the last frame lit are made black again: picture
// pixel indices when the picture is enlarged, image pixel indices when it is
// shrunk.
std::uint32_t lit[SCREEN_W * SCREEN_H];
int lit_count;
// Shrunk, the brightest picture word so far of each image pixel, in the
// picture's own format (image column + row * the image's width).
std::uint32_t brightest[SCREEN_W * SCREEN_H];

std::uint32_t* image_row(int y) {
    return reinterpret_cast<std::uint32_t*>(image.data + static_cast<long>(y) * image.bytes_per_line);
}

void fill_block(int x, int y, int k, std::uint32_t v) {
    for (int j = 0; j < k; ++j) std::fill_n(image_row(y * k + j) + x * k, k, v);
}

void enlarge(std::uint32_t* picture, int pitch) {
    const int k = layout.scale;
    const WindowFormat f = format;
    const std::uint32_t black = window_pixel(0, f);
    for (int i = 0; i < lit_count; ++i)
        fill_block(static_cast<int>(lit[i] % SCREEN_W), static_cast<int>(lit[i] / SCREEN_W), k, black);
    lit_count = 0;
    take_lit_pixels(picture, pitch, [&](int x, int y, std::uint32_t word) {
        fill_block(x, y, k, window_pixel(word, f));
        lit[lit_count++] = static_cast<std::uint32_t>(y * SCREEN_W + x);
    });
}

void shrink(std::uint32_t* picture, int pitch) {
    const WindowFormat f = format;
    const int w = layout.w;
    const std::uint32_t black = window_pixel(0, f);
    for (int i = 0; i < lit_count; ++i) {
        brightest[lit[i]] = 0;
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = black;
    }
    lit_count = 0;
    take_lit_pixels(picture, pitch, [&](int x, int y, std::uint32_t word) {
        const std::uint32_t at = static_cast<std::uint32_t>(row_of[y] * w + column_of[x]);
        if (brightest[at] == 0) lit[lit_count++] = at;
        brightest[at] = brighter(brightest[at], word);
    });
    for (int i = 0; i < lit_count; ++i)
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = window_pixel(brightest[lit[i]], f);
}

}  // namespace

void begin_layout(const Layout& l, const ImageMemory& memory, const WindowFormat& f, bool blacken) {
    layout = l;
    image = memory;
    format = f;
    if (l.scale == 0) {
        for (int c = 0; c <= l.w; ++c) column_start[c] = c * SCREEN_W / l.w;
        for (int r = 0; r <= l.h; ++r) row_start[r] = r * SCREEN_H / l.h;
        for (int c = 0; c < l.w; ++c)
            for (int x = column_start[c]; x < column_start[c + 1]; ++x) column_of[x] = c;
        for (int r = 0; r < l.h; ++r)
            for (int y = row_start[r]; y < row_start[r + 1]; ++y) row_of[y] = r;
    }
    lit_count = 0;
    if (!blacken) return;
    const std::uint32_t black = window_pixel(0, f);
    for (int y = 0; y < image.height; ++y) std::fill_n(image_row(y), image.width, black);
    std::fill_n(brightest, SCREEN_W * SCREEN_H, 0u);
}

void scale_picture(std::uint32_t* picture, int pitch) {
    if (layout.scale == 0) shrink(picture, pitch);
    else enlarge(picture, pitch);
}
