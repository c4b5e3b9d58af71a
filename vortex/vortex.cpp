// SPDX-License-Identifier: Zlib
#include "vortex.h"

#include <cstdlib>

static struct {
    VortexStar stars[STAR_COUNT];
} vortex;

VortexStar* vortex_stars() { return vortex.stars; }

// ---- set-up ---------------------------------------------------------------

void spawn_vortex_star(VortexStar& star, const SDL_Surface* screen) {
    const int w = screen->w;
    const int h = screen->h;
    // At a width of 800 the remainder less 400 runs from -400 to 399, so x is a multiple of 100
    // from -40000 to 39900.
    star.x = (std::rand() % w - w / 2) * VORTEX_SPREAD;
    star.y = (std::rand() % h - h / 2) * VORTEX_SPREAD;
    // Gives 1 to 256; a star born at 1 drops to 0 on its next step and is reborn at the far depth.
    star.depth = std::rand() % VORTEX_FAR_DEPTH + 1;
    star.angle = 0;
}

static void populate(SDL_Surface* screen) {
    for (VortexStar& star : vortex.stars) spawn_vortex_star(star, screen);
}

// ---- update and draw ------------------------------------------------------

static void draw_frame(SDL_Surface* screen) {
    SDL_Surface frame = *screen;  // the screen's fields read once: see sprite.h
    // The copy shares the screen's pixel pointer, so the crosses land on the real screen.
    vortex_frame(vortex.stars, frame, StarPlotter{&frame});
}

const EffectHooks VORTEX_EFFECT = {
    "lumidrift rotate", nullptr, populate, draw_frame, RATE_UNSIGNED,
};
