#include "morph.h"

#include "sprite.h"

static MorphState morph;

const MorphState& morph_state() { return morph; }

// ---- set-up ---------------------------------------------------------------

static void prepare() {
    build_angle_table(morph.angles);
    build_shapes(morph.library);
    morph.target_index = 0;
    morph.frames_left = SHAPE_FRAMES;
    morph.angle_index = 0;
}

// ---- update and draw ------------------------------------------------------

// One fortieth of the remaining distance, worked in double from the two
// stored floats. No threshold and no snapping: a coordinate lands on its
// target only when the arithmetic brings it there.
static float approach(float current, float target) {
    const double step = (static_cast<double>(target) - current) / APPROACH_DIVISOR;
    return static_cast<float>(current + step);
}

static void draw_frame(SDL_Surface* screen) {
    morph.angle_index = next_angle_index(morph.angle_index);
    const float c = morph.angles.cos[morph.angle_index];
    const float s = morph.angles.sin[morph.angle_index];
    const ShapeCycle& cycle = morph.library.cycle;

    for (int k = 0; k < STAR_COUNT; ++k) {
        // The target is looked up per star, so a change of target made at
        // star 0 below applies from star 1 on: star 0 takes one more step
        // towards the outgoing shape.
        const Vec3f& target = cycle.shapes[morph.target_index]->points[k];
        Vec3f& star = morph.library.cloud[k];
        star.x = approach(star.x, target.x);
        star.y = approach(star.y, target.y);
        star.z = approach(star.z, target.z);

        if (morph.frames_left == 0) {
            const bool at_end = cycle.shapes[morph.target_index + 1] == nullptr;
            morph.target_index = at_end ? 0 : morph.target_index + 1;
            morph.frames_left = SHAPE_FRAMES;
        }

        // Shape units into tumble space, passed on unrounded.
        const Projection p = tumble_project(star.x / 500.0, star.y / 500.0, star.z + 500.0, c, s,
                                            MORPH_K, screen->w, screen->h);
        plot_star(p.sx, p.sy, grey_pixel(p.level, screen->format), screen);
    }
    --morph.frames_left;
}

const EffectHooks MORPH_EFFECT = {
    "lumidrift space transformation", prepare, nullptr, draw_frame, RATE_SIGNED,
};
