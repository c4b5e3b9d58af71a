// SPDX-License-Identifier: Zlib
#include "morph.h"

static MorphState morph;

MorphState& morph_state() { return morph; }

// ---- set-up ---------------------------------------------------------------

// The angle table, the shapes and the cloud, with scatter as the first target.
static void prepare() {
    build_angle_table(morph.angles);
    build_shapes(morph.library);
    morph.target_index = 0;
    morph.frames_left = SHAPE_FRAMES;
    morph.angle_index = 0;
}

// ---- update and draw ------------------------------------------------------

static void draw_frame(SDL_Surface* screen) {
    SDL_Surface frame = *screen;  // the screen's fields read once: see sprite.h
    morph_frame(morph, frame, StarPlotter{&frame});
}

const EffectHooks MORPH_EFFECT = {
    "lumidrift space transformation", prepare, nullptr, draw_frame, RATE_SIGNED,
};
