// SPDX-License-Identifier: Zlib
// The tumbling star cube of space_demo: 800 stars at random whole-number
// positions in a cube of side 320, turned one angle-table step per frame and
// projected in perspective, brighter the nearer.
#pragma once

#include "demo.h"
#include "sprite.h"
#include "tumble.h"

constexpr float CUBE_K = 250;  // scale factor of the cube's projection

struct CubeState {
    Vec3f stars[STAR_COUNT];  // set once by populate, only read afterwards
    AngleTable angles;
    int angle_index;
};

// Gives one star its position: three rand() calls, x, y, z, each
// rand() % 320 - 160.
void spawn_cube_star(Vec3f& star);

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

// One frame of the cube: the angle index advanced, and every star projected
// with that entry and handed to out(k, sx, sy, pixel) in index order, with
// its place and its grey as a pixel of the screen's format. A StarPlotter
// (sprite.h) as out draws the frame; a sink that only takes the values leaves
// the arithmetic alone. Inline, so that out is inlined into the star loop.
//
// The tumble is not cumulative: every frame projects the stored positions
// afresh with that frame's entry. Stars are drawn in index order and not
// sorted by depth, so where crosses overlap the higher index wins, even a
// black one.
template <typename Out>
inline void cube_frame(CubeState& cube, const SDL_Surface& screen, Out out) {
    cube.angle_index = next_angle_index(cube.angle_index);
    const float c = cube.angles.cos[cube.angle_index];
    const float s = cube.angles.sin[cube.angle_index];
    for (int first = 0; first < STAR_COUNT; first += CUBE_BATCH) {
        Projection batch[CUBE_BATCH];
        for (int k = 0; k < CUBE_BATCH; ++k) {
            const Vec3f& star = cube.stars[first + k];
            batch[k] = tumble_project(star.x, star.y, star.z, c, s, CUBE_K, screen.w, screen.h);
        }
        for (int k = 0; k < CUBE_BATCH; ++k)
            out(first + k, batch[k].sx, batch[k].sy, grey_pixel(batch[k].level, screen.format));
    }
}

// The effect's state, writable, so that tests can place stars by hand.
CubeState& cube_state();

// space_demo's hooks: prepare builds the angle table, populate places the
// stars, draw_frame turns and draws the cube.
extern const EffectHooks CUBE_EFFECT;
