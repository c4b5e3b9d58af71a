// SPDX-License-Identifier: Zlib
#include "window_image.h"

namespace {

// Widens the record's changed area to take in the rectangle.
void mark_changed(WindowImage& w, int x, int y, int width, int height) {
    WindowRect& c = w.changed;
    if (width <= 0 || height <= 0) return;
    if (c.w <= 0 || c.h <= 0) {
        c = {x, y, width, height};
        return;
    }
    const int x1 = std::max(c.x + c.w, x + width), y1 = std::max(c.y + c.h, y + height);
    c.x = std::min(c.x, x);
    c.y = std::min(c.y, y);
    c.w = x1 - c.x;
    c.h = y1 - c.y;
}

void mark_block(WindowImage& w, std::uint32_t index) {
    const WindowRect r = block_in_window(w.layout, static_cast<int>(index % SCREEN_W), static_cast<int>(index / SCREEN_W));
    mark_changed(w, r.x, r.y, r.w, r.h);
}

// Shrunk, image pixel `index` as a rectangle of the window.
void mark_pixel(WindowImage& w, std::uint32_t index) {
    const int width = w.layout.image_w;
    mark_changed(w, w.layout.image_x + static_cast<int>(index) % width, w.layout.image_y + static_cast<int>(index) / width,
                 1, 1);
}

std::uint32_t* image_row(const WindowImage& w, int y) {
    return reinterpret_cast<std::uint32_t*>(w.memory.data + static_cast<long>(y) * w.memory.bytes_per_line);
}

// ---- at a whole factor ------------------------------------------------------

// The k x k block of picture pixel (x, y), as much of it as lies in the image.
void fill_block(const WindowImage& w, int x, int y, std::uint32_t v) {
    const int k = w.layout.scale;
    const int left = x * k + w.layout.x - w.layout.image_x, top = y * k + w.layout.y - w.layout.image_y;
    const int x0 = std::max(left, 0), x1 = std::min(left + k, w.memory.width);
    const int y0 = std::max(top, 0), y1 = std::min(top + k, w.memory.height);
    for (int j = y0; j < y1; ++j) std::fill(image_row(w, j) + x0, image_row(w, j) + x1, v);
}

// The blocks the last frame lit made black again, and remembered as unlit.
void unlight_blocks(WindowImage& w) {
    const std::uint32_t black = window_pixel(0, w.format);
    for (int i = 0; i < w.lit_count; ++i) {
        fill_block(w, static_cast<int>(w.lit[i] % SCREEN_W), static_cast<int>(w.lit[i] / SCREEN_W), black);
        w.whole.unlit[i] = w.lit[i];
        mark_block(w, w.lit[i]);
    }
    w.whole.unlit_count = w.lit_count;
    w.lit_count = 0;
}

void light_block(WindowImage& w, int x, int y, std::uint32_t word) {
    if (x < w.first_column || x >= w.end_column || y < w.first_row || y >= w.end_row) return;
    const std::uint32_t v = window_pixel(word, w.format);
    fill_block(w, x, y, v);
    w.whole.lit_pixel[w.lit_count] = v;
    w.lit[w.lit_count++] = static_cast<std::uint32_t>(y * SCREEN_W + x);
    mark_block(w, static_cast<std::uint32_t>(y * SCREEN_W + x));
}

// ---- shrunk -------------------------------------------------------------------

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

bool inside(const WindowImage& w, int c, int r) {
    return c >= 0 && c < w.layout.image_w && r >= 0 && r < w.layout.image_h;
}

// The word of image pixel (c, r), noted as written this frame.
std::uint32_t& word_at(WindowImage& w, int c, int r) {
    const std::uint32_t at = static_cast<std::uint32_t>(r * w.layout.image_w + c);
    if (w.brightest[at] == 0) w.lit[w.lit_count++] = at;
    return w.brightest[at];
}

std::uint32_t marks(const WindowImage& w, int c, int r) {
    return inside(w, c, r) ? w.brightest[r * w.layout.image_w + c] : 0u;
}

// A cross at (c, r) stands clear: none of its pixels near another cross, no
// other's pixel on its corners. Apart: it covers no pixel of another; the
// two may touch.
bool clear(const WindowImage& w, int c, int r) {
    for (const auto& a : ARMS)
        if (marks(w, c + a[0], r + a[1]) & NEAR) return false;
    for (const auto& k : CORNERS)
        if (marks(w, c + k[0], r + k[1]) & HELD) return false;
    return true;
}

bool apart(const WindowImage& w, int c, int r) {
    for (const auto& a : ARMS)
        if (marks(w, c + a[0], r + a[1]) & HELD) return false;
    return true;
}

// Moves (c, r) to the first of its places that fits; false, leaving it, if
// none does.
bool move_to_first(const WindowImage& w, int& c, int& r, bool (*fits)(const WindowImage&, int, int)) {
    for (const auto& p : PLACES)
        if (inside(w, c + p[0], r + p[1]) && fits(w, c + p[0], r + p[1])) {
            c += p[0];
            r += p[1];
            return true;
        }
    return false;
}

// The first place that is clear, or else the first where it covers no other
// cross, or else its own.
void put_cross(WindowImage& w, int c, int r, std::uint32_t word) {
    if (!move_to_first(w, c, r, clear)) move_to_first(w, c, r, apart);
    for (const auto& k : CORNERS)
        if (inside(w, c + k[0], r + k[1])) word_at(w, c + k[0], r + k[1]) |= NEAR;
    for (const auto& a : ARMS)
        if (inside(w, c + a[0], r + a[1])) word_at(w, c + a[0], r + a[1]) = word | HELD | NEAR;
}

void brighten(WindowImage& w, int x, int y, std::uint32_t word) {
    std::uint32_t& b = word_at(w, w.column_of[x], w.row_of[y]);
    if (!(b & HELD)) b = (b & ~COLOUR) | brighter(b & COLOUR, word);
}

// The pixels the last frame lit made black again, and nothing remembered.
void unlight_pixels(WindowImage& w) {
    const std::uint32_t black = window_pixel(0, w.format);
    const int width = w.layout.image_w;
    for (int i = 0; i < w.lit_count; ++i) {
        w.brightest[w.lit[i]] = 0;
        image_row(w, static_cast<int>(w.lit[i]) / width)[w.lit[i] % width] = black;
        mark_pixel(w, w.lit[i]);
    }
    w.lit_count = 0;
}

void write_pixels(WindowImage& w) {
    const int width = w.layout.image_w;
    for (int i = 0; i < w.lit_count; ++i) {
        image_row(w, static_cast<int>(w.lit[i]) / width)[w.lit[i] % width] =
            window_pixel(w.brightest[w.lit[i]] & COLOUR, w.format);
        mark_pixel(w, w.lit[i]);
    }
}

bool shrunk(const WindowImage& w) { return w.layout.scale == 0; }

}  // namespace

void begin_layout(WindowImage& w, const Layout& l, const ImageMemory& memory, const WindowFormat& f, bool blacken) {
    w.layout = l;
    w.memory = memory;
    w.format = f;
    if (l.scale > 0) {
        // Picture column x shows if its block's columns x * k + l.x to
        // x * k + l.x + k - 1 reach into 0 to window_w - 1; likewise rows.
        const int k = l.scale;
        w.first_column = std::max(0, (l.image_x - l.x) / k);
        w.end_column = std::min(SCREEN_W, (l.image_x - l.x + l.image_w + k - 1) / k);
        w.first_row = std::max(0, (l.image_y - l.y) / k);
        w.end_row = std::min(SCREEN_H, (l.image_y - l.y + l.image_h + k - 1) / k);
        w.whole.unlit_count = 0;
    } else {
        // Image column c covers picture columns c * 800 / w to
        // (c + 1) * 800 / w - 1, and likewise for rows: every picture pixel
        // falls in exactly one block, none is dropped.
        for (int c = 0; c < l.w; ++c)
            for (int x = c * SCREEN_W / l.w; x < (c + 1) * SCREEN_W / l.w; ++x) w.column_of[x] = c;
        for (int r = 0; r < l.h; ++r)
            for (int y = r * SCREEN_H / l.h; y < (r + 1) * SCREEN_H / l.h; ++y) w.row_of[y] = r;
        std::fill_n(w.brightest, PICTURE_PIXELS, 0u);
    }
    w.lit_count = 0;
    w.changed = {0, 0, 0, 0};
    if (!blacken) return;
    const std::uint32_t black = window_pixel(0, f);
    for (int y = 0; y < memory.height; ++y) std::fill_n(image_row(w, y), memory.width, black);
}

void scale_picture(std::uint32_t* picture, int pitch, WindowImage* const images[], int count) {
    bool any_shrunk = false;
    for (int i = 0; i < count; ++i) {
        WindowImage& w = *images[i];
        w.changed = {0, 0, 0, 0};
        if (shrunk(w)) {
            unlight_pixels(w);
            any_shrunk = true;
        } else {
            unlight_blocks(w);
        }
    }
    auto row = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(picture) + static_cast<long>(y) * pitch);
    };
    take_lit_pixels(picture, pitch, [&](int x, int y, std::uint32_t word) {
        // Shrunk, a whole cross is drawn as one. Rows are taken from the
        // top, so a whole cross is met at its top arm, with the rows below
        // it still as drawn. Its other four pixels are cleared at once: the
        // cross stands for them, and an enlarged image takes all five here.
        if (any_shrunk && y + 2 < SCREEN_H && x > 0 && x + 1 < SCREEN_W) {
            std::uint32_t* centre = row(y + 1);
            std::uint32_t* bottom = row(y + 2);
            if (centre[x] == word && centre[x - 1] == word && centre[x + 1] == word && bottom[x] == word) {
                centre[x - 1] = centre[x] = centre[x + 1] = bottom[x] = 0;
                for (int i = 0; i < count; ++i) {
                    WindowImage& w = *images[i];
                    if (shrunk(w)) {
                        put_cross(w, w.column_of[x], w.row_of[y + 1], word);
                        continue;
                    }
                    light_block(w, x, y, word);
                    for (int dx = -1; dx <= 1; ++dx) light_block(w, x + dx, y + 1, word);
                    light_block(w, x, y + 2, word);
                }
                return;
            }
        }
        for (int i = 0; i < count; ++i) {
            WindowImage& w = *images[i];
            if (shrunk(w)) brighten(w, x, y, word);
            else light_block(w, x, y, word);
        }
    });
    for (int i = 0; i < count; ++i)
        if (shrunk(*images[i])) write_pixels(*images[i]);
}

void drop_picture(std::uint32_t* picture, int pitch) {
    take_lit_pixels(picture, pitch, [](int, int, std::uint32_t) {});
}
