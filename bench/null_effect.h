// SPDX-License-Identifier: Zlib
// An effect that draws nothing: the shell's frame around it is what start-up,
// pacing, SDL's flip and clear cost by themselves.
#pragma once

#include "demo.h"

inline void draw_nothing(SDL_Surface*) {}

inline const EffectHooks NULL_EFFECT = {
    "lumidrift null", nullptr, nullptr, draw_nothing, RATE_UNSIGNED,
};
