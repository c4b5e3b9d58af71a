// SPDX-License-Identifier: Zlib
// The web build's srand and rand: the desktop C library's sequence
// (desktop_rand.h) in place of emscripten's own generator. Defined here, the
// linker takes them instead of its C library's, for the pages and the node
// renderer alike.
#include "desktop_rand.h"

extern "C" void srand(unsigned seed) { desktop_srand(seed); }
extern "C" int rand() { return desktop_rand(); }
