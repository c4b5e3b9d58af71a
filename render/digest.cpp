// SPDX-License-Identifier: Zlib
// The frame digest: FNV-1a 64 over the pixel words, at about the cost of
// reading the frame once.
#include "render.h"

#include <cstring>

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

// FNV_PRIME^(4 * run + 1).
std::uint64_t prime_and_zero_run_power(std::uint64_t run) {
    if (run < 65536) [[likely]]
        return ZERO_RUN_POWERS.of[0][run & 255] * ZERO_RUN_POWERS.of[1][run >> 8];
    std::uint64_t power = ZERO_RUN_POWERS.of[0][run & 255];
    for (int digit = 1; (run >>= 8) != 0; ++digit) power *= ZERO_RUN_POWERS.of[digit][run & 255];
    return power;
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

// The frame is read in blocks of 32 words, each four quarters of eight words
// or-ed together, so that a black block costs its loads and a few ors, and in
// any other only the quarters that are not black are looked at word by word.
// On x86-64, whose SSE2 every such processor has, a quarter is two vectors
// of four words, written with the compiler's vector types rather than left
// to its vectorizer, which the build keeps off for the floats' sake (see the
// top CMakeLists.txt); elsewhere it is machine words, which every target,
// and qemu-user running the others' builds in the cross-architecture test,
// runs without a vector unit's cost.
#if defined(__x86_64__)
typedef std::uint32_t Lanes __attribute__((vector_size(16)));
#else
typedef std::uintptr_t Lanes;
#endif
constexpr int BLOCK = 32;
constexpr int QUARTER = BLOCK / 4;
constexpr int LOADS_PER_QUARTER = QUARTER * sizeof(std::uint32_t) / sizeof(Lanes);
constexpr std::size_t BLOCK_ALIGNMENT = sizeof(Lanes);

// The 8 words from p, p on a boundary of BLOCK_ALIGNMENT, or-ed together: a
// target that reads only aligned words fast (riscv64, 32-bit ARM) is told so.
Lanes quarter_or(const std::uint32_t* p) {
    const auto* bytes = static_cast<const unsigned char*>(
        __builtin_assume_aligned(static_cast<const void*>(p), BLOCK_ALIGNMENT));
    Lanes all;
    std::memcpy(&all, bytes, sizeof all);
    for (int k = 1; k < LOADS_PER_QUARTER; ++k) {
        Lanes more;
        std::memcpy(&more, bytes + k * sizeof(Lanes), sizeof more);
        all |= more;
    }
    return all;
}

bool all_zero(Lanes v) {
#if defined(__x86_64__)
    std::uint64_t halves[2];
    std::memcpy(halves, &v, sizeof halves);
    return (halves[0] | halves[1]) == 0;
#else
    return v == 0;
#endif
}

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
    // The eight words from start, each taken if it is not black, unless the
    // quarter's or says that all are.
    const auto take_quarter = [&](long start, Lanes quarter) {
        if (all_zero(quarter)) return;
        for (long at = start; at != start + QUARTER; ++at)
            if (words[at] != 0) take(at);
    };
    for (const long blocks_end = i + (n - i) / BLOCK * BLOCK; i != blocks_end; i += BLOCK) {
        const Lanes q0 = quarter_or(words + i), q1 = quarter_or(words + i + QUARTER),
                    q2 = quarter_or(words + i + 2 * QUARTER),
                    q3 = quarter_or(words + i + 3 * QUARTER);
        if (all_zero((q0 | q1) | (q2 | q3))) continue;
        take_quarter(i, q0);
        take_quarter(i + QUARTER, q1);
        take_quarter(i + 2 * QUARTER, q2);
        take_quarter(i + 3 * QUARTER, q3);
    }
    for (; i != n; ++i)
        if (words[i] != 0) take(i);
    return partial * prime_and_zero_run_power(static_cast<std::uint64_t>(n - next));
}
