// SPDX-License-Identifier: Zlib
// glibc's sequence as the web build has it, against this machine's C library
// (glibc): the same numbers for every seed tried, from the first call on and
// far along.
#include "glibc_rand.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct SeedCase {
    unsigned seed;
    int length;  // numbers compared after seeding
};

// 0 is taken as 1; 2^31 - 1 is the modulus itself; 2^31 and above start
// the seeding chain from a negative word.
constexpr SeedCase SEED_CASES[] = {
    {0, 1000},          {1, 1000},          {2, 1000},
    {16807, 1000},      {127773, 1000},     {GOLDEN_SEED, 1000000},
    {2147483646, 1000}, {2147483647, 1000}, {2147483648u, 1000},
    {3000000000u, 1000}, {4294967294u, 1000}, {4294967295u, 1000000},
};

TEST(DesktopRand, MatchesTheCLibraryForEachSeed) {
    for (const SeedCase& c : SEED_CASES) {
        std::srand(c.seed);
        glibc_srand(c.seed);
        for (int i = 0; i < c.length; ++i) {
            const int want = std::rand();
            const int got = glibc_rand();
            ASSERT_EQ(got, want) << "seed " << c.seed << ", number " << i;
        }
    }
}

TEST(DesktopRand, MatchesTheCLibraryOverManySeeds) {
    // Seeds spread over the whole unsigned range, a few numbers each.
    for (unsigned k = 0; k < 20000; ++k) {
        const unsigned seed = k * 214743u + 12345u * (k & 7u);
        std::srand(seed);
        glibc_srand(seed);
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(glibc_rand(), std::rand()) << "seed " << seed << ", number " << i;
    }
}

}  // namespace
