// SPDX-License-Identifier: Zlib
#include "render.h"

namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

// A zero byte leaves FNV-1a's xor without effect, so k of them only multiply
// the hash by the prime k times: a run of n black words multiplies it by
// FNV_PRIME^(4n). ZERO_WORD_POWERS[i] is FNV_PRIME^(4 * 2^i), so a run is
// one multiplication per set bit of its length.
constexpr int RUN_BITS = 32;

struct PrimePowers {
    std::uint64_t of[RUN_BITS];
};

constexpr PrimePowers zero_word_powers() {
    PrimePowers powers = {};
    std::uint64_t p = FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME;  // one word of four zero bytes
    for (int i = 0; i < RUN_BITS; ++i) {
        powers.of[i] = p;
        p *= p;
    }
    return powers;
}

constexpr PrimePowers ZERO_WORD_POWERS = zero_word_powers();

}  // namespace

std::uint64_t pixel_digest_bytewise(const std::uint32_t* words, int w, int h) {
    std::uint64_t digest = FNV_OFFSET_BASIS;
    for (long i = 0; i < static_cast<long>(w) * h; ++i)
        for (int byte = 0; byte < 4; ++byte) {
            digest ^= (words[i] >> (8 * byte)) & 0xFFu;
            digest *= FNV_PRIME;
        }
    return digest;
}

std::uint64_t pixel_digest(const std::uint32_t* words, int w, int h) {
    std::uint64_t digest = FNV_OFFSET_BASIS;
    const std::uint32_t* const end = words + static_cast<long>(w) * h;
    for (const std::uint32_t* p = words; p != end;) {
        if (*p != 0) {
            for (int byte = 0; byte < 4; ++byte) {
                digest ^= (*p >> (8 * byte)) & 0xFFu;
                digest *= FNV_PRIME;
            }
            ++p;
            continue;
        }
        const std::uint32_t* const run = p;
        while (p != end && *p == 0) ++p;
        std::uint64_t n = static_cast<std::uint64_t>(p - run);
        for (int bit = 0; n != 0; ++bit, n >>= 1)
            if (n & 1u) digest *= ZERO_WORD_POWERS.of[bit];
    }
    return digest;
}
