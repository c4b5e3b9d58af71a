// SPDX-License-Identifier: Zlib
// The frame digest: FNV-1a 64 over the pixel words, at about the cost of
// reading the frame once.
#include "render.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

// A zero byte leaves FNV-1a's xor without effect, so a run of n black words
// only multiplies the hash by FNV_PRIME^(4n). ZERO_RUN_POWERS[d][k] is
// FNV_PRIME^(4 k 256^d), times FNV_PRIME in the first digit's: the last
// multiplication of the word before the run (word_but_last_multiply). A run
// shorter than 65536 words is two of them and one multiplication.
constexpr int RUN_DIGITS = 8;  // every 64-bit length

struct ZeroRunPowers {
    std::uint64_t of[RUN_DIGITS][256];
};

constexpr ZeroRunPowers zero_run_powers() {
    ZeroRunPowers powers = {};
    std::uint64_t step = FNV_PRIME * FNV_PRIME * FNV_PRIME * FNV_PRIME;  // one black word
    for (int digit = 0; digit < RUN_DIGITS; ++digit) {
        std::uint64_t p = 1;
        for (int k = 0; k < 256; ++k) {
            powers.of[digit][k] = digit == 0 ? FNV_PRIME * p : p;
            p *= step;
        }
        step = p;  // step^256: one unit of the next digit
    }
    return powers;
}

constexpr ZeroRunPowers ZERO_RUN_POWERS = zero_run_powers();

// FNV_PRIME^(4 * run + 1), for a run of 65536 words or more.
std::uint64_t prime_and_long_zero_run_power(std::uint64_t run) {
    std::uint64_t power = ZERO_RUN_POWERS.of[0][run & 255];
    for (int digit = 1; (run >>= 8) != 0; ++digit) power *= ZERO_RUN_POWERS.of[digit][run & 255];
    return power;
}

// FNV_PRIME^(4 * run + 1): inline, for what a frame has.
inline std::uint64_t prime_and_zero_run_power(std::uint64_t run) {
    if (run < 65536) [[likely]]
        return ZERO_RUN_POWERS.of[0][run & 255] * ZERO_RUN_POWERS.of[1][run >> 8];
    return prime_and_long_zero_run_power(run);
}

// The inverse of FNV_PRIME modulo 2^64 (it is odd), by Newton's iteration,
// each step doubling the bits that are right.
constexpr std::uint64_t inverse_of_prime() {
    std::uint64_t x = FNV_PRIME;  // right in its low 3 bits, as for any odd number
    for (int i = 0; i < 5; ++i) x *= 2 - FNV_PRIME * x;
    return x;
}
static_assert(inverse_of_prime() * FNV_PRIME == 1);

// FNV-1a of a word's four bytes, least significant first, all but the last
// multiplication, which the caller folds into the power of the black run
// that follows: a word costs the hash's serial chain four multiplications,
// not five.
std::uint64_t word_but_last_multiply(std::uint64_t digest, std::uint32_t word) {
    digest ^= word & 0xFFu;
    digest *= FNV_PRIME;
    digest ^= (word >> 8) & 0xFFu;
    digest *= FNV_PRIME;
    digest ^= (word >> 16) & 0xFFu;
    digest *= FNV_PRIME;
    return digest ^ (word >> 24);
}

// The frame is read in blocks of 32 words: for_each_non_black_word(words,
// start, take) hands take the index of each word of the block from
// words + start that is not black, in order. words + start must lie on a
// boundary of BLOCK_ALIGNMENT. A black block costs its loads and a few
// instructions.
constexpr int BLOCK = 32;

#if defined(__x86_64__)
constexpr std::size_t BLOCK_ALIGNMENT = 16;

// SSE2, part of every x86-64, compares four words at once and packs the 32
// answers into one mask, with no branch but the block's own. Written with its
// intrinsics: the build keeps gcc's vectorizer off for the floats' sake (see
// the top CMakeLists.txt), and it would not find the packing anyway.
template <typename Take>
void for_each_non_black_word(const std::uint32_t* words, long start, Take& take) {
    const auto* v = reinterpret_cast<const __m128i*>(words + start);
    const __m128i zero = _mm_setzero_si128();
    const auto black = [&](int k) { return _mm_cmpeq_epi32(_mm_load_si128(v + k), zero); };
    const __m128i low = _mm_packs_epi16(_mm_packs_epi32(black(0), black(1)),
                                        _mm_packs_epi32(black(2), black(3)));
    const __m128i high = _mm_packs_epi16(_mm_packs_epi32(black(4), black(5)),
                                         _mm_packs_epi32(black(6), black(7)));
    std::uint32_t mask = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16);
    for (; mask != 0; mask &= mask - 1) take(start + std::countr_zero(mask));
}
#else
constexpr std::size_t BLOCK_ALIGNMENT = sizeof(std::uintptr_t);

// Elsewhere machine words: the block's words or-ed together, and in a block
// that is not black each quarter of eight, and only one of those that is not
// black looked at word by word. Every target runs that well without a vector
// unit, and so does qemu-user, which runs the other architectures' builds in
// the cross-architecture test, where vector code and every further branch
// cost it more. The words are read from an aligned address: a target that
// reads only aligned words fast (riscv64, 32-bit ARM) is told so.
template <typename Take>
void for_each_non_black_word(const std::uint32_t* words, long start, Take& take) {
    constexpr int QUARTER = BLOCK / 4;
    constexpr int LOADS = QUARTER * sizeof(std::uint32_t) / sizeof(std::uintptr_t);
    const auto* bytes = static_cast<const unsigned char*>(
        __builtin_assume_aligned(static_cast<const void*>(words + start), BLOCK_ALIGNMENT));
    std::uintptr_t quarters[4];
    // Unrolled, so that the quarters stay in registers (-O2 would keep loops).
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        quarters[q] = 0;
#pragma GCC unroll 8
        for (int k = 0; k < LOADS; ++k) {
            std::uintptr_t some;
            std::memcpy(&some, bytes + (q * LOADS + k) * sizeof some, sizeof some);
            quarters[q] |= some;
        }
    }
    if (((quarters[0] | quarters[1]) | (quarters[2] | quarters[3])) == 0) return;
    for (int q = 0; q < 4; ++q) {
        if (quarters[q] == 0) continue;
        for (long at = start + q * QUARTER; at != start + (q + 1) * QUARTER; ++at)
            if (words[at] != 0) take(at);
    }
}
#endif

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
    // The digest is partial * FNV_PRIME^(4 * (i - next) + 1) at each word i:
    // the multiplication owed by the last non-black word before next, and
    // those of the black words since. At the start that is the offset basis.
    std::uint64_t partial = FNV_OFFSET_BASIS * inverse_of_prime();
    long next = 0;
    const auto take = [&](long at) {
        partial = word_but_last_multiply(
            partial * prime_and_zero_run_power(static_cast<std::uint64_t>(at - next)), words[at]);
        next = at + 1;
    };
    const long n = static_cast<long>(w) * h;
    long i = 0;
    // The words before the first boundary, if the frame starts off one.
    for (; i != n && reinterpret_cast<std::uintptr_t>(words + i) % BLOCK_ALIGNMENT != 0; ++i)
        if (words[i] != 0) take(i);
    for (const long blocks_end = i + (n - i) / BLOCK * BLOCK; i != blocks_end; i += BLOCK)
        for_each_non_black_word(words, i, take);
    for (; i != n; ++i)
        if (words[i] != 0) take(i);
    return partial * prime_and_zero_run_power(static_cast<std::uint64_t>(n - next));
}
