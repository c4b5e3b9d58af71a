// SPDX-License-Identifier: Zlib
#include "layout.h"

#include <algorithm>

Layout layout_for(int window_w, int window_h, PictureScaling scaling) {
    // At least 1 x 1, so that a shrunk picture's l.w and l.h, which begin_layout divides by, are
    // never 0.
    window_w = std::max(window_w, 1);
    window_h = std::max(window_h, 1);
    Layout l = {window_w, window_h, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (window_w >= SCREEN_W && window_h >= SCREEN_H) {
        // Filling rounds each quotient up, whole rounds it down, and the smaller is taken: 1920 x
        // 1080 gives min(3, 2) = 2 filling, min(2, 1) = 1 whole.
        const int across = scaling == PICTURE_FILL
                               ? std::min((window_w + SCREEN_W - 1) / SCREEN_W, (window_h + SCREEN_H - 1) / SCREEN_H)
                               : std::min(window_w / SCREEN_W, window_h / SCREEN_H);
        l.scale = std::min(across, MAX_SCALE);
        l.w = SCREEN_W * l.scale;
        l.h = SCREEN_H * l.scale;
    } else if (static_cast<long>(window_w) * SCREEN_H <= static_cast<long>(window_h) * SCREEN_W) {
        // The scale stays 0, which marks the picture as shrunk: a 400 x 600 window gives 400 x
        // 300.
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
    // Filling 1920 x 1080 at 2x, l.y is -60, so the image starts at row 0 and is 1080 high.
    l.image_x = std::max(l.x, 0);
    l.image_y = std::max(l.y, 0);
    l.image_w = std::min(l.w, window_w);
    l.image_h = std::min(l.h, window_h);
    return l;
}

WindowRect block_in_window(const Layout& l, int x, int y) {
    const int k = l.scale;
    const int left = l.x + x * k, top = l.y + y * k;
    const int x0 = std::max(left, l.image_x), x1 = std::min(left + k, l.image_x + l.image_w);
    const int y0 = std::max(top, l.image_y), y1 = std::min(top + k, l.image_y + l.image_h);
    // A block wholly cropped has its ends crossed; the negative size becomes 0.
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}
