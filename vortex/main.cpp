// SPDX-License-Identifier: Zlib
// rotate_demo: a vortex of stars flying at the viewer.
#include "vortex.h"

int main(int, char**) { return run_demo(VORTEX_EFFECT); }
