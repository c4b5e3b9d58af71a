// SPDX-License-Identifier: Zlib
// null_demo: the demo shell driving an effect that draws nothing. Its CPU time
// is what start-up, pacing, SDL's flip and clear cost by themselves, the
// baseline tools/bench-cpu sets each demo against.
#include "null_effect.h"

int main(int, char**) { return run_demo(NULL_EFFECT); }
