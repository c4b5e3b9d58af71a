// SPDX-License-Identifier: Zlib
// The tumbling star cube of space_demo: 800 stars at random whole-number
// positions in a cube of side 320, turned one angle-table step per frame and
// projected in perspective, brighter the nearer.
#pragma once

#include "demo.h"
#include "tumble.h"

constexpr float CUBE_K = 250;  // scale factor of the cube's projection

// Gives one star its position: three rand() calls, x, y, z, each
// rand() % 320 - 160. Called by populate for stars 0..799 in order, and by
// the benchmarks to set up a cube of their own.
void spawn_cube_star(Vec3f& star);

// Where star lands this frame and how bright, with the frame's entry (c, s)
// on a w x h screen. Called by draw_frame for every star in order, and by the
// benchmarks to time the cube's arithmetic without its pixels; inline, so
// both get the same code.
inline Projection step_cube_star(const Vec3f& star, float c, float s, int w, int h) {
    return tumble_project(star.x, star.y, star.z, c, s, CUBE_K, w, h);
}

// The effect's state, for tests and tools that inspect it.
Vec3f* cube_stars();  // writable, so tests can place stars by hand
int cube_angle_index();
const AngleTable& cube_angle_table();

// The hooks space_demo hands to run_demo (and, through the demo list, the
// renderer and the benchmarks): prepare builds the angle table, populate
// places the stars, draw_frame turns and draws the cube.
extern const EffectHooks CUBE_EFFECT;
