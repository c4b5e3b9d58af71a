// The vortex star field of rotate_demo: stars born at random positions and
// depths come towards the viewer, turning about the view axis faster as they
// come closer.
#pragma once

#include "demo.h"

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
// depth. Called by populate for every star and by draw_frame for a star that
// has passed the viewer.
void spawn_vortex_star(VortexStar& star, const SDL_Surface* screen);

// The effect's 800 stars, for tests and tools that inspect the field.
VortexStar* vortex_stars();

// The hooks rotate_demo hands to run_demo: populate spawns the stars in array
// order, draw_frame moves and draws them.
extern const EffectHooks VORTEX_EFFECT;
