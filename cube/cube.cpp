// SPDX-License-Identifier: Zlib
#include "cube.h"

#include <cstdlib>

static CubeState cube;

CubeState& cube_state() { return cube; }

// ---- set-up ---------------------------------------------------------------

void spawn_cube_star(Vec3f& star) {
    star.x = static_cast<float>(std::rand() % 320 - 160);
    star.y = static_cast<float>(std::rand() % 320 - 160);
    star.z = static_cast<float>(std::rand() % 320 - 160);
}

static void prepare() {
    build_angle_table(cube.angles);
    cube.angle_index = 0;
}

// The cube does not depend on the display's size, so the screen is unused.
static void populate(SDL_Surface*) {
    for (Vec3f& star : cube.stars) spawn_cube_star(star);
}

// ---- draw -----------------------------------------------------------------

static void draw_frame(SDL_Surface* screen) {
    SDL_Surface frame = *screen;  // the screen's fields read once: see sprite.h
    cube_frame(cube, frame, StarPlotter{&frame});
}

const EffectHooks CUBE_EFFECT = {
    "lumidrift space", prepare, populate, draw_frame, RATE_UNSIGNED,
};
