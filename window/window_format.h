// SPDX-License-Identifier: Zlib
// How a window's pixels are made from the picture's 0x00RRGGBB words: the
// channels' places, an opaque alpha, the byte order.
#pragma once

#include <algorithm>
#include <cstdint>

struct WindowFormat {
    int red_shift, green_shift, blue_shift;  // where each 8-bit channel goes
    std::uint32_t alpha;  // bits set in every pixel: a depth-32 visual's opaque alpha
    bool swap;            // the window's byte order is not this machine's
    bool same;            // the window's pixel is the picture's word as it is
};

// The shift of an 8-bit channel mask, or -1 if the mask is not 8 adjacent bits.
int channel_shift(unsigned long mask);

// The format of pixels of 32 bits with these channel masks, at depth 24 or
// 32 (32: the other bits are an opaque alpha), in the window's byte order
// (swap: not this machine's). False if a mask is not 8 adjacent bits.
bool window_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask, int depth,
                   bool swap, WindowFormat* format);

// The picture's own format: a window pixel is the word as it is (a Windows
// DIB, an X visual of 0xRRGGBB in this machine's order).
WindowFormat picture_format();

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
