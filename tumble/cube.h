// The tumbling star cube of space_demo: 800 stars at random whole-number
// positions in a cube of side 320, turned one angle-table step per frame and
// projected in perspective, brighter the nearer.
#pragma once

#include "demo.h"
#include "tumble.h"

constexpr float CUBE_K = 250;  // scale factor of the cube's projection

// Gives one star its position: three rand() calls, x, y, z, each
// rand() % 320 - 160. Called by populate for stars 0..799 in order.
void spawn_cube_star(Vec3f& star);

// The effect's state, for tests and tools that inspect it.
Vec3f* cube_stars();  // writable, so tests can place stars by hand
int cube_angle_index();
const AngleTable& cube_angle_table();

// The hooks space_demo hands to run_demo: prepare builds the angle table,
// populate places the stars, draw_frame turns and draws the cube.
extern const EffectHooks CUBE_EFFECT;
