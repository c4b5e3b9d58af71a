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
// FNV_PRIME^(4 k 256^d): a run is one multiplication per base-256 digit of
// its length, two for any run shorter than 65536 words.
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
            powers.of[digit][k] = p;
            p *= step;
        }
        step = p;  // step^256: one unit of the next digit
    }
    return powers;
}

constexpr ZeroRunPowers ZERO_RUN_POWERS = zero_run_powers();

// FNV_PRIME^(4 * run).
std::uint64_t zero_run_power(std::uint64_t run) {
    if (run < 65536) [[likely]]
        return ZERO_RUN_POWERS.of[0][run & 255] * ZERO_RUN_POWERS.of[1][run >> 8];
    std::uint64_t power = 1;
    for (int digit = 0; run != 0; ++digit, run >>= 8) power *= ZERO_RUN_POWERS.of[digit][run & 255];
    return power;
}

// FNV-1a of a word's four bytes, least significant first, all but the last
// multiplication: the caller folds that one into the power of the black run
// that follows, so that a word costs the hash's serial chain four
// multiplications, not five.
std::uint64_t word_but_last_multiply(std::uint64_t digest, std::uint32_t word) {
    digest ^= word & 0xFFu;
    digest *= FNV_PRIME;
    digest ^= (word >> 8) & 0xFFu;
    digest *= FNV_PRIME;
    digest ^= (word >> 16) & 0xFFu;
    digest *= FNV_PRIME;
    return digest ^ (word >> 24);
}

// The frame is read in blocks of 32 words, each four pairs of vectors of four
// words, written with the compiler's vector types rather than left to its
// vectorizer: the build keeps gcc's vectorizer off for the floats' sake (see
// the top CMakeLists.txt), and these few integer ors become SSE2 or NEON
// where the target has them and pairs of 64-bit words where it has not,
// without an exception to that rule. A black block costs its loads and seven
// ors; in any other only the eight-word quarters that are not black are
// looked at word by word.
typedef std::uint32_t Words4 __attribute__((vector_size(16)));
typedef std::uint64_t Halves2 __attribute__((vector_size(16)));
constexpr int BLOCK = 32;
constexpr int QUARTER = BLOCK / 4;
constexpr std::size_t BLOCK_ALIGNMENT = sizeof(Words4);

// The 8 words from p, p on a 16-byte boundary, or-ed as four lanes: a
// target that reads only aligned words fast (riscv64, 32-bit ARM) is told so.
Words4 quarter_or(const std::uint32_t* p) {
    Words4 a, b;
    std::memcpy(&a, __builtin_assume_aligned(p, BLOCK_ALIGNMENT), sizeof a);
    std::memcpy(&b, __builtin_assume_aligned(p + 4, BLOCK_ALIGNMENT), sizeof b);
    return a | b;
}

bool all_zero(Words4 v) {
    Halves2 halves;
    std::memcpy(&halves, &v, sizeof halves);
    return (halves[0] | halves[1]) == 0;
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
    // The digest is kept as partial * pending: pending is the multiplication
    // owed by the last non-black word, times the power of the black run after it.
    std::uint64_t partial = FNV_OFFSET_BASIS;
    std::uint64_t pending = 1;
    long next = 0;  // the word after the last non-black one
    const auto take = [&](long at) {
        partial = word_but_last_multiply(partial * (pending * zero_run_power(at - next)), words[at]);
        pending = FNV_PRIME;
        next = at + 1;
    };
    const long n = static_cast<long>(w) * h;
    long i = 0;
    // The words before the first 16-byte boundary, if the frame starts off one.
    for (; i != n && reinterpret_cast<std::uintptr_t>(words + i) % BLOCK_ALIGNMENT != 0; ++i)
        if (words[i] != 0) take(i);
    // The eight words from start, each taken if it is not black, unless the
    // quarter's or says that all are.
    const auto take_quarter = [&](long start, Words4 quarter) {
        if (all_zero(quarter)) return;
        for (long at = start; at != start + QUARTER; ++at)
            if (words[at] != 0) take(at);
    };
    for (const long blocks_end = i + (n - i) / BLOCK * BLOCK; i != blocks_end; i += BLOCK) {
        const Words4 q0 = quarter_or(words + i), q1 = quarter_or(words + i + QUARTER),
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
    return partial * (pending * zero_run_power(static_cast<std::uint64_t>(n - next)));
}
