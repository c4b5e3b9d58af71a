// SPDX-License-Identifier: Zlib
// null_demo: the demo shell driving an effect that draws nothing. Its CPU time
// is what start-up, pacing, SDL's flip and clear cost by themselves, the
// baseline tools/bench-cpu sets each demo against.
#include "demo.h"

static void draw_nothing(SDL_Surface*) {}

static const EffectHooks NULL_EFFECT = {
    "lumidrift null", nullptr, nullptr, draw_nothing, RATE_UNSIGNED,
};

int main(int, char**) { return run_demo(NULL_EFFECT); }
