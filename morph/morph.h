// SPDX-License-Identifier: Zlib
// The morph sequencer of transform_demo: every frame each star moves 1/40 of
// the way towards its point of the current target shape, a new target every
// 500 frames, while the whole cloud tumbles in perspective.
#pragma once

#include "demo.h"
#include "shapes.h"
#include "tumble.h"

constexpr int SHAPE_FRAMES = 500;     // frames per target shape
constexpr int APPROACH_DIVISOR = 40;  // each frame covers 1/40 of what is left
constexpr float MORPH_K = 300;        // scale factor of the cloud's projection

struct MorphState {
    ShapeLibrary library;  // the shapes, their cycle and the cloud
    AngleTable angles;
    int target_index;  // ShapeCycle entry of the current target
    int frames_left;   // countdown to the next change of target
    int angle_index;
};

// Sets a morph up: the angle table, the shapes and the cloud, with scatter as
// the first target. Called by prepare on the effect's own state, and by the
// benchmarks on theirs.
void start_morph(MorphState& m);

// One fortieth of the remaining distance, worked in double from the two
// stored floats. No threshold and no snapping: a coordinate lands on its
// target only when the arithmetic brings it there. Called by step_morph_star
// for each coordinate.
inline float approach(float current, float target) {
    const double step = (static_cast<double>(target) - current) / APPROACH_DIVISOR;
    return static_cast<float>(current + step);
}

// Moves cloud star k one fortieth of the way to its target, changes target if
// one is due (which happens only at star 0, once frames_left has run out),
// and projects the star with the frame's entry (c, s) onto a w x h screen.
// Called by draw_frame for every star in order, and by the benchmarks to time
// the morph's arithmetic without its pixels; inline, so both get the same code.
inline Projection step_morph_star(MorphState& m, int k, float c, float s, int w, int h) {
    // The target is looked up per star, so a change of target made at star 0
    // below applies from star 1 on: star 0 takes one more step towards the
    // outgoing shape.
    const ShapeCycle& cycle = m.library.cycle;
    const Vec3f& target = cycle.shapes[m.target_index]->points[k];
    Vec3f& star = m.library.cloud[k];
    star.x = approach(star.x, target.x);
    star.y = approach(star.y, target.y);
    star.z = approach(star.z, target.z);

    if (m.frames_left == 0) {
        const bool at_end = cycle.shapes[m.target_index + 1] == nullptr;
        m.target_index = at_end ? 0 : m.target_index + 1;
        m.frames_left = SHAPE_FRAMES;
    }

    // Shape units into tumble space, passed on unrounded.
    return tumble_project(star.x / 500.0, star.y / 500.0, star.z + 500.0, c, s, MORPH_K, w, h);
}

// The effect's state, for tests and tools that inspect it.
const MorphState& morph_state();

// The hooks transform_demo hands to run_demo (and, through the demo list, the
// renderer and the benchmarks): prepare builds the angle table, the shapes and
// the cloud; draw_frame moves, turns and draws the cloud.
extern const EffectHooks MORPH_EFFECT;
