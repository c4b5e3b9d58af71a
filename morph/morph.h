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

// The effect's state, for tests and tools that inspect it.
const MorphState& morph_state();

// The hooks transform_demo hands to run_demo: prepare builds the angle table,
// the shapes and the cloud; draw_frame moves, turns and draws the cloud.
extern const EffectHooks MORPH_EFFECT;
