// SPDX-License-Identifier: Zlib
// The shape library of transform_demo: eight target formations of 800 points,
// the order they are visited in, and the stars' starting cloud.
//
// Points are stored in shape units: (x, y, z) stands for the tumble-space
// point (x / 500, y / 500, z + 500).
#pragma once

#include "demo.h"

struct Shape {
    Vec3f points[STAR_COUNT];  // point p is where star p goes
};

constexpr int SHAPE_COUNT_MAX = 8;

// The visiting order. The entry after the last shape is null: it is the only
// record of how many shapes there are.
struct ShapeCycle {
    const Shape* shapes[SHAPE_COUNT_MAX + 1];
};

struct ShapeLibrary {
    Shape scatter, helix, cone, sheet, spiral_cone, tube, lattice, globe;
    ShapeCycle cycle;
    Vec3f cloud[STAR_COUNT];  // the stars' current positions, moved every frame
};

// Fills the cycle, the eight shapes and the cloud (a copy of scatter). Calls
// rand() twice per point of sheet and nowhere else.
void build_shapes(ShapeLibrary& library);
