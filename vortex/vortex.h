// SPDX-License-Identifier: Zlib
// The vortex star field of rotate_demo: stars born at random positions and
// depths come towards the viewer, turning about the view axis faster as they
// come closer.
#pragma once

#include "demo.h"
#include "sprite.h"

#include <cmath>
#include <cstdint>

constexpr int VORTEX_SPREAD = 100;         // world units per pixel of the spawn grid
constexpr int VORTEX_FAR_DEPTH = 256;      // depth of a reborn star
constexpr double VORTEX_SPIN_RATE = 0.00005;  // radians per frame per step nearer than far

struct VortexStar {
    int x;        // world units, screen centre 0, positive to the right
    int y;        // world units, positive downward
    int depth;    // 1..256 whenever it is used
    float angle;  // polar angle of (x, y) from +y towards +x
};

// Gives the star a new random position and depth: three rand() calls, x, y,
// depth.
void spawn_vortex_star(VortexStar& star, const SDL_Surface* screen);

// Where a star is drawn this frame, and in which grey.
struct VortexPlacement {
    int sx, sy;  // centre of the star's cross on the screen
    int level;   // grey level, 0 at the far depth to 255 at depth 1
};

// Moves one star a frame on: one step nearer, reborn at the far depth once it
// has passed the viewer (three more rand() calls), turned about the view
// axis, and projected.
inline VortexPlacement step_vortex_star(VortexStar& star, const SDL_Surface* screen) {
    if (--star.depth <= 0) {
        spawn_vortex_star(star, screen);
        star.depth = VORTEX_FAR_DEPTH;
    }
    // The angle is taken afresh from the integer position every frame;
    // truncating x and y below makes stars creep towards the axis.
    star.angle = static_cast<float>(std::atan2(static_cast<double>(star.x),
                                               static_cast<double>(star.y)));
    // x^2 + y^2 reaches 2.5e9, past 32 bits; as 64-bit it is exact.
    const std::int64_t x = star.x;
    const std::int64_t y = star.y;
    const float r = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
    star.angle = static_cast<float>(star.angle +
                                    (VORTEX_FAR_DEPTH - star.depth) * VORTEX_SPIN_RATE);
    star.x = static_cast<int>(std::sin(static_cast<double>(star.angle)) * r);
    star.y = static_cast<int>(std::cos(static_cast<double>(star.angle)) * r);

    return {star.x / star.depth + screen->w / 2, star.y / star.depth + screen->h / 2,
            VORTEX_FAR_DEPTH - star.depth};
}

// One frame of the field: every star moved a frame on in array order, each
// handed at once to out(k, sx, sy, pixel), with its place and its grey as a
// pixel of the screen's format. A StarPlotter (sprite.h) as out draws the
// frame; a sink that only takes the values leaves the arithmetic alone.
// Inline, so that out is inlined into the star loop.
template <typename Out>
inline void vortex_frame(VortexStar* stars, const SDL_Surface& screen, Out out) {
    for (int k = 0; k < STAR_COUNT; ++k) {
        const VortexPlacement p = step_vortex_star(stars[k], &screen);
        out(k, p.sx, p.sy, grey_pixel(p.level, screen.format));
    }
}

// The effect's 800 stars, writable, so that tests can place stars by hand.
VortexStar* vortex_stars();

// rotate_demo's hooks: populate spawns the stars in array order, draw_frame
// moves and draws them.
extern const EffectHooks VORTEX_EFFECT;
