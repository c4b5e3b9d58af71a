// SPDX-License-Identifier: Zlib
// space_demo: a tumbling cube of stars.
#include "cube.h"

int main(int, char**) { return run_demo(CUBE_EFFECT); }
