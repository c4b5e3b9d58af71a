// SPDX-License-Identifier: Zlib
// glibc's random-number sequence (see glibc_rand.h).
#include "glibc_rand.h"

#include <cstdint>

namespace {

constexpr int DEGREE = 31;      // words of state
constexpr int SEPARATION = 3;   // the front word runs this far ahead of the rear
constexpr int WARM_UP = 10 * DEGREE;  // outputs thrown away after seeding

struct RandState {
    std::uint32_t words[DEGREE];
    int front;  // the word that takes the sum and gives the output
    int rear;   // the word added to it
    bool seeded;
};

RandState state;

std::uint32_t next_word() {
    const std::uint32_t word = state.words[state.front] += state.words[state.rear];
    state.front = (state.front + 1) % DEGREE;
    state.rear = (state.rear + 1) % DEGREE;
    return word;
}

}  // namespace

void glibc_srand(unsigned seed) {
    if (seed == 0) seed = 1;
    // The state words are signed 32-bit there: a seed of 2^31 or more starts
    // the chain from a negative word, and the division below truncates
    // toward zero, as C's does.
    std::int32_t word = static_cast<std::int32_t>(seed);
    state.words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < DEGREE; ++i) {
        // word * 16807 modulo 2^31 - 1 without leaving 32 bits (Schrage).
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        std::int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0) next += 2147483647;
        word = static_cast<std::int32_t>(next);
        state.words[i] = static_cast<std::uint32_t>(word);
    }
    state.front = SEPARATION;
    state.rear = 0;
    state.seeded = true;
    for (int i = 0; i < WARM_UP; ++i) next_word();
}

int glibc_rand() {
    if (!state.seeded) glibc_srand(1);
    return static_cast<int>(next_word() >> 1);
}
