// SPDX-License-Identifier: Zlib
// The morph sequencer of transform_demo: every frame each star moves 1/40 of
// the way towards its point of the current target shape, a new target every
// 500 frames, while the whole cloud tumbles in perspective.
#pragma once

#include "demo.h"
#include "shapes.h"
#include "sprite.h"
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

// One fortieth of the remaining distance, worked in double from the two
// stored floats. No threshold and no snapping: a coordinate lands on its
// target only when the arithmetic brings it there.
inline float approach(float current, float target) {
    const double step = (static_cast<double>(target) - current) / APPROACH_DIVISOR;
    return static_cast<float>(current + step);
}

// Moves a cloud star one fortieth of the way to its target and projects it
// with the frame's entry (c, s) onto a w x h screen.
inline Projection step_morph_star(Vec3f& star, const Vec3f& target, float c, float s, int w,
                                  int h) {
    star.x = approach(star.x, target.x);
    star.y = approach(star.y, target.y);
    star.z = approach(star.z, target.z);
    // Shape units into tumble space, passed on unrounded.
    return tumble_project(star.x / 500.0, star.y / 500.0, star.z + 500.0, c, s, MORPH_K, w, h);
}

// The next shape of the cycle once frames_left has run out, with a fresh
// countdown; after the last shape the cycle starts again.
inline void change_target(MorphState& m) {
    const bool at_end = m.library.cycle.shapes[m.target_index + 1] == nullptr;
    m.target_index = at_end ? 0 : m.target_index + 1;
    m.frames_left = SHAPE_FRAMES;
}

// One frame of the morph: the angle index advanced, every cloud star moved
// towards its target and projected with that entry, each handed at once to
// out(k, sx, sy, pixel) in star order, with its place and its grey as a pixel
// of the screen's format, and the countdown taken down by one. A StarPlotter
// (sprite.h) as out draws the frame; a sink that only takes the values leaves
// the arithmetic alone. Inline, so that out is inlined into the star loop.
template <typename Out>
inline void morph_frame(MorphState& m, const SDL_Surface& screen, Out out) {
    m.angle_index = next_angle_index(m.angle_index);
    const float c = m.angles.cos[m.angle_index];
    const float s = m.angles.sin[m.angle_index];
    for (int k = 0; k < STAR_COUNT; ++k) {
        // The target is looked up per star, and a change of target due in
        // this frame is made right after star 0's step: star 0 takes one more
        // step towards the outgoing shape, stars 1 on go towards the new one.
        const Vec3f& target = m.library.cycle.shapes[m.target_index]->points[k];
        const Projection p = step_morph_star(m.library.cloud[k], target, c, s, screen.w, screen.h);
        if (k == 0 && m.frames_left == 0) change_target(m);
        out(k, p.sx, p.sy, grey_pixel(p.level, screen.format));
    }
    --m.frames_left;
}

// The effect's state, writable, so that tests can plant points in it.
MorphState& morph_state();

// transform_demo's hooks: prepare builds the angle table, the shapes and the
// cloud; draw_frame moves, turns and draws the cloud.
extern const EffectHooks MORPH_EFFECT;
