// SPDX-License-Identifier: Zlib
// The one reader of the numbers the programs take on their command lines
// (the renderer's seed and frames, the saver's seed, frame count and window
// id), so that a number means the same to each of them.
#pragma once

#include <cstdint>

// Reads the digits of the base (10, or 16 with either case of a to f) at
// text, no sign and no blank, stopping at the first character that is not
// one. Gives how many it read (0 if none), or -1 once the number passes max;
// value is the number read.
inline int read_whole_number(const char* text, int base, std::uint64_t max,
                             std::uint64_t& value) {
    value = 0;
    int n = 0;
    for (;; ++n) {
        const char c = text[n];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return n;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > max) return -1;
    }
}
