// SPDX-License-Identifier: Zlib
// srand and rand as glibc's (glibc_rand.h), for a build whose C library has
// another generator (emscripten's). Defined here, the linker takes them
// instead of its C library's, for the pages and the node renderer alike.
#include "glibc_rand.h"

extern "C" void srand(unsigned seed) { glibc_srand(seed); }
extern "C" int rand() { return glibc_rand(); }
