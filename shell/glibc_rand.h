// SPDX-License-Identifier: Zlib
// The desktop C library's random numbers (glibc's rand), reproduced, so that
// a seed draws the same stars wherever the demos run.
//
// glibc's rand is an additive-feedback generator of degree 31 with
// separation 3: 31 words seeded from the seed (0 taken as 1) by the
// multiplier 16807 modulo 2^31 - 1, the first 310 outputs thrown away, and
// each new word the sum of the words 3 and 31 back, modulo 2^32, given out
// shifted right by one. Emscripten's C library has another generator; the
// web build's srand and rand are these (rand_as_glibc.cpp), while the desktop
// keeps its own C library's.
#pragma once

// Seeds the generator as glibc's srand does.
void glibc_srand(unsigned seed);

// The next number, 0 to 2^31 - 1, as glibc's rand gives it; before any
// glibc_srand, the sequence of seed 1.
int glibc_rand();
