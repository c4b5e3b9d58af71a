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

Layout layout_for(int window_w, int window_h, SaverScaling scaling) {
    window_w = std::max(window_w, 1);
    window_h = std::max(window_h, 1);
    Layout l = {window_w, window_h, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (window_w >= SCREEN_W && window_h >= SCREEN_H) {
        const int across = scaling == SAVER_FILL
                               ? std::min((window_w + SCREEN_W - 1) / SCREEN_W, (window_h + SCREEN_H - 1) / SCREEN_H)
                               : std::min(window_w / SCREEN_W, window_h / SCREEN_H);
        l.scale = std::min(across, MAX_SCALE);
        l.w = SCREEN_W * l.scale;
        l.h = SCREEN_H * l.scale;
    } else if (static_cast<long>(window_w) * SCREEN_H <= static_cast<long>(window_h) * SCREEN_W) {
        l.w = window_w;  // the width decides
        l.h = std::max(1, static_cast<int>(static_cast<long>(window_w) * SCREEN_H / SCREEN_W));
    } else {
        l.h = window_h;
        l.w = std::max(1, static_cast<int>(static_cast<long>(window_h) * SCREEN_W / SCREEN_H));
    }
    // Centred; a picture wider than the window loses as many columns on the
    // left as on the right (one more on the right for an odd difference).
    l.x = (window_w - l.w) / 2;
    l.y = (window_h - l.h) / 2;
    l.image_x = std::max(l.x, 0);
    l.image_y = std::max(l.y, 0);
    l.image_w = std::min(l.w, window_w);
    l.image_h = std::min(l.h, window_h);
    return l;
}

namespace {

// The layout, image and format of the last begin_layout.
Layout layout;
ImageMemory image;
WindowFormat format;

// Shrunk to fit, each picture column's and row's image column and row.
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

// The k x k block of picture pixel (x, y), as much of it as lies in the image.
void fill_block(int x, int y, std::uint32_t v) {
    const int k = layout.scale;
    const int left = x * k + layout.x - layout.image_x, top = y * k + layout.y - layout.image_y;
    const int x0 = std::max(left, 0), x1 = std::min(left + k, image.width);
    const int y0 = std::max(top, 0), y1 = std::min(top + k, image.height);
    for (int j = y0; j < y1; ++j) std::fill(image_row(j) + x0, image_row(j) + x1, v);
}

// The picture pixel's block lies in the image, at least in part: the
// picture's columns and rows the image shows.
int first_column, end_column, first_row, end_row;

void enlarge(std::uint32_t* picture, int pitch) {
    const WindowFormat f = format;
    const std::uint32_t black = window_pixel(0, f);
    for (int i = 0; i < lit_count; ++i)
        fill_block(static_cast<int>(lit[i] % SCREEN_W), static_cast<int>(lit[i] / SCREEN_W), black);
    lit_count = 0;
    take_lit_pixels(picture, pitch, [&](int x, int y, std::uint32_t word) {
        if (x < first_column || x >= end_column || y < first_row || y >= end_row) return;
        fill_block(x, y, window_pixel(word, f));
        lit[lit_count++] = static_cast<std::uint32_t>(y * SCREEN_W + x);
    });
}

// Shrunk, the marks an image pixel's word may carry above its 24 colour
// bits (picture words have nothing there): HELD, a whole cross's own pixel,
// which the lit pixels around it do not brighten and which no later cross
// covers if it can go elsewhere, so that the cross keeps its one grey; NEAR,
// within the 3 x 3 square around a cross's centre, where no later cross puts
// a pixel if it can go elsewhere, so that the two do not touch.
constexpr std::uint32_t HELD = 1u << 24;
constexpr std::uint32_t NEAR = 1u << 25;
constexpr std::uint32_t COLOUR = 0xFFFFFFu;

// A cross's five pixels, the centre first, and the four corners of its square.
constexpr int ARMS[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr int CORNERS[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
// Where a cross goes when its own place is taken, nearest first: its place,
// one pixel aside, one across a corner, two aside, two aside and one across.
// An image pixel is a block of picture pixels, so that a star moved by two
// in a crowd stays where it was to the eye, and its cross stays a cross.
constexpr int PLACES[][2] = {{0, 0},   {-1, 0},  {1, 0},  {0, -1},  {0, 1},  {-1, -1}, {1, -1},
                             {-1, 1},  {1, 1},   {-2, 0}, {2, 0},   {0, -2}, {0, 2},   {-2, -1},
                             {-2, 1},  {2, -1},  {2, 1},  {-1, -2}, {1, -2}, {-1, 2},  {1, 2}};

void shrink(std::uint32_t* picture, int pitch) {
    const WindowFormat f = format;
    const int w = layout.image_w, h = layout.image_h;
    const std::uint32_t black = window_pixel(0, f);
    for (int i = 0; i < lit_count; ++i) {
        brightest[lit[i]] = 0;
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = black;
    }
    lit_count = 0;
    auto inside = [&](int c, int r) { return c >= 0 && c < w && r >= 0 && r < h; };
    // The word of image pixel (c, r), noted as written this frame.
    auto word_at = [&](int c, int r) -> std::uint32_t& {
        const std::uint32_t at = static_cast<std::uint32_t>(r * w + c);
        if (brightest[at] == 0) lit[lit_count++] = at;
        return brightest[at];
    };
    auto marks = [&](int c, int r) { return inside(c, r) ? brightest[r * w + c] : 0u; };
    // A cross at (c, r) stands clear: none of its pixels near another
    // cross, no other's pixel on its corners. Apart: it covers no pixel of
    // another; the two may touch.
    auto clear = [&](int c, int r) {
        for (const auto& a : ARMS)
            if (marks(c + a[0], r + a[1]) & NEAR) return false;
        for (const auto& k : CORNERS)
            if (marks(c + k[0], r + k[1]) & HELD) return false;
        return true;
    };
    auto apart = [&](int c, int r) {
        for (const auto& a : ARMS)
            if (marks(c + a[0], r + a[1]) & HELD) return false;
        return true;
    };
    // Moves (c, r) to the first of its places that fits; false, leaving it,
    // if none does.
    auto move_to_first = [&](int& c, int& r, auto fits) {
        for (const auto& p : PLACES)
            if (inside(c + p[0], r + p[1]) && fits(c + p[0], r + p[1])) {
                c += p[0];
                r += p[1];
                return true;
            }
        return false;
    };
    auto put_cross = [&](int c, int r, std::uint32_t word) {
        // The first place that is clear, or else the first where it covers
        // no other cross, or else its own.
        if (!move_to_first(c, r, clear)) move_to_first(c, r, apart);
        for (const auto& k : CORNERS)
            if (inside(c + k[0], r + k[1])) word_at(c + k[0], r + k[1]) |= NEAR;
        for (const auto& a : ARMS)
            if (inside(c + a[0], r + a[1])) word_at(c + a[0], r + a[1]) = word | HELD | NEAR;
    };
    auto row = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(picture) + static_cast<long>(y) * pitch);
    };
    take_lit_pixels(picture, pitch, [&](int x, int y, std::uint32_t word) {
        // Rows are taken from the top, so a whole cross is met at its top
        // arm, with the rows below it still as drawn. Its other four pixels
        // are cleared at once: the cross stands for them.
        if (y + 2 < SCREEN_H && x > 0 && x + 1 < SCREEN_W) {
            std::uint32_t* centre = row(y + 1);
            std::uint32_t* bottom = row(y + 2);
            if (centre[x] == word && centre[x - 1] == word && centre[x + 1] == word && bottom[x] == word) {
                centre[x - 1] = centre[x] = centre[x + 1] = bottom[x] = 0;
                put_cross(column_of[x], row_of[y + 1], word);
                return;
            }
        }
        std::uint32_t& b = word_at(column_of[x], row_of[y]);
        if (!(b & HELD)) b = (b & ~COLOUR) | brighter(b & COLOUR, word);
    });
    for (int i = 0; i < lit_count; ++i)
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = window_pixel(brightest[lit[i]] & COLOUR, f);
}

}  // namespace

void begin_layout(const Layout& l, const ImageMemory& memory, const WindowFormat& f, bool blacken) {
    layout = l;
    image = memory;
    format = f;
    if (l.scale > 0) {
        // Picture column x shows if its block's columns x * k + l.x to
        // x * k + l.x + k - 1 reach into 0 to window_w - 1; likewise rows.
        const int k = l.scale;
        first_column = std::max(0, (l.image_x - l.x) / k);
        end_column = std::min(SCREEN_W, (l.image_x - l.x + l.image_w + k - 1) / k);
        first_row = std::max(0, (l.image_y - l.y) / k);
        end_row = std::min(SCREEN_H, (l.image_y - l.y + l.image_h + k - 1) / k);
    } else {
        // Image column c covers picture columns c * 800 / w to
        // (c + 1) * 800 / w - 1, and likewise for rows: every picture pixel
        // falls in exactly one block, none is dropped.
        for (int c = 0; c < l.w; ++c)
            for (int x = c * SCREEN_W / l.w; x < (c + 1) * SCREEN_W / l.w; ++x) column_of[x] = c;
        for (int r = 0; r < l.h; ++r)
            for (int y = r * SCREEN_H / l.h; y < (r + 1) * SCREEN_H / l.h; ++y) row_of[y] = r;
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

void drop_picture(std::uint32_t* picture, int pitch) {
    take_lit_pixels(picture, pitch, [](int, int, std::uint32_t) {});
}
