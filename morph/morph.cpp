// SPDX-License-Identifier: Zlib
#include "morph.h"

#include "sprite.h"

static MorphState morph;

const MorphState& morph_state() { return morph; }

// ---- set-up ---------------------------------------------------------------

void start_morph(MorphState& m) {
    build_angle_table(m.angles);
    build_shapes(m.library);
    m.target_index = 0;
    m.frames_left = SHAPE_FRAMES;
    m.angle_index = 0;
}

static void prepare() { start_morph(morph); }

// ---- update and draw ------------------------------------------------------

static void draw_frame(SDL_Surface* screen) {
    SDL_Surface frame = *screen;  // the screen's fields read once: see sprite.h
    morph.angle_index = next_angle_index(morph.angle_index);
    const float c = morph.angles.cos[morph.angle_index];
    const float s = morph.angles.sin[morph.angle_index];
    for (int k = 0; k < STAR_COUNT; ++k) {
        const Projection p = step_morph_star(morph, k, c, s, frame.w, frame.h);
        plot_star(p.sx, p.sy, grey_pixel(p.level, frame.format), &frame);
    }
    --morph.frames_left;
}

const EffectHooks MORPH_EFFECT = {
    "lumidrift space transformation", prepare, nullptr, draw_frame, RATE_SIGNED,
};
