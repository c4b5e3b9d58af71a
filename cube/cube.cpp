// SPDX-License-Identifier: Zlib
#include "cube.h"

#include "sprite.h"

#include <cstdlib>

static struct {
    Vec3f stars[STAR_COUNT];  // set once by populate, only read afterwards
    AngleTable angles;
    int angle_index;
} cube;

Vec3f* cube_stars() { return cube.stars; }
int cube_angle_index() { return cube.angle_index; }
const AngleTable& cube_angle_table() { return cube.angles; }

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

// Stars projected before their crosses are drawn. One star's projection is a
// long chain of dependent double operations (two divisions among them) that
// its five stores must wait for; with each star's stores right behind its
// projection, fewer projections overlap, and the frame cost about 1.45 times
// its projections and its stores timed apart. Projecting a batch first lets
// the projections overlap as they do on their own; a projection reads no
// pixel, and the crosses are still drawn in index order, so the frame is the
// same.
constexpr int CUBE_BATCH = 8;
static_assert(STAR_COUNT % CUBE_BATCH == 0);

// The tumble is not cumulative: every frame projects the stored positions
// afresh with that frame's entry. Stars are drawn in index order and not
// sorted by depth, so where crosses overlap the higher index wins, even a
// black one.
static void draw_frame(SDL_Surface* screen) {
    SDL_Surface frame = *screen;  // the screen's fields read once: see sprite.h
    cube.angle_index = next_angle_index(cube.angle_index);
    const float c = cube.angles.cos[cube.angle_index];
    const float s = cube.angles.sin[cube.angle_index];
    for (int first = 0; first < STAR_COUNT; first += CUBE_BATCH) {
        Projection batch[CUBE_BATCH];
        for (int k = 0; k < CUBE_BATCH; ++k)
            batch[k] = step_cube_star(cube.stars[first + k], c, s, frame.w, frame.h);
        for (const Projection& p : batch)
            plot_star(p.sx, p.sy, grey_pixel(p.level, frame.format), &frame);
    }
}

const EffectHooks CUBE_EFFECT = {
    "lumidrift space", prepare, populate, draw_frame, RATE_UNSIGNED,
};
