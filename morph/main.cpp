// SPDX-License-Identifier: Zlib
// transform_demo: a star cloud that tumbles and morphs through eight shapes.
#include "morph.h"

int main(int, char**) { return run_demo(MORPH_EFFECT); }
