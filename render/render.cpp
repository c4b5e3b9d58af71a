// SPDX-License-Identifier: Zlib
#include "render.h"

std::uint64_t pixel_digest(const std::uint32_t* words, int w, int h) {
    std::uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a's offset basis
    for (long i = 0; i < static_cast<long>(w) * h; ++i)
        for (int byte = 0; byte < 4; ++byte) {
            digest ^= (words[i] >> (8 * byte)) & 0xFFu;
            digest *= 0x100000001b3ull;  // FNV's 64-bit prime
        }
    return digest;
}
