// SPDX-License-Identifier: Zlib
#include "window_format.h"

#include <bit>

int channel_shift(unsigned long mask) {
    if (mask == 0) return -1;
    // Zero is turned away first, as its shift would be the type's full width. 0xFF00 gives 8;
    // 0x7E0 shifts down to 0x3F, so -1.
    const int shift = std::countr_zero(mask);
    return (mask >> shift) == 0xFFu ? shift : -1;
}

bool window_format(unsigned long red_mask, unsigned long green_mask, unsigned long blue_mask, int depth,
                   bool swap, WindowFormat* f) {
    f->red_shift = channel_shift(red_mask);
    f->green_shift = channel_shift(green_mask);
    f->blue_shift = channel_shift(blue_mask);
    // On failure only the shifts have been written.
    if (f->red_shift < 0 || f->green_shift < 0 || f->blue_shift < 0) return false;
    const unsigned long colours = red_mask | green_mask | blue_mask;
    // Every bit no channel uses: with masks covering 0xFFFFFF, alpha is 0xFF000000.
    f->alpha = depth == 32 ? static_cast<std::uint32_t>(~colours) : 0u;
    f->swap = swap;
    // Any alpha rules this out, since window_pixel then returns the word untouched.
    f->same = f->red_shift == 16 && f->green_shift == 8 && f->blue_shift == 0 && f->alpha == 0 && !f->swap;
    return true;
}

WindowFormat picture_format() {
    WindowFormat f = {};
    window_format(0xFF0000u, 0x00FF00u, 0x0000FFu, 24, false, &f);
    return f;
}
