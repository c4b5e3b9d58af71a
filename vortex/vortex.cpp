#include "vortex.h"

#include "sprite.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

static struct {
    VortexStar stars[STAR_COUNT];
} vortex;

VortexStar* vortex_stars() { return vortex.stars; }

// ---- set-up ---------------------------------------------------------------

void spawn_vortex_star(VortexStar& star, const SDL_Surface* screen) {
    const int w = screen->w;
    const int h = screen->h;
    star.x = (std::rand() % w - w / 2) * VORTEX_SPREAD;
    star.y = (std::rand() % h - h / 2) * VORTEX_SPREAD;
    star.depth = std::rand() % VORTEX_FAR_DEPTH + 1;
    star.angle = 0;
}

static void populate(SDL_Surface* screen) {
    for (VortexStar& star : vortex.stars) spawn_vortex_star(star, screen);
}

// ---- update and draw ------------------------------------------------------

static void draw_frame(SDL_Surface* screen) {
    const int half_w = screen->w / 2;
    const int half_h = screen->h / 2;
    for (VortexStar& star : vortex.stars) {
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

        const int sx = star.x / star.depth + half_w;
        const int sy = star.y / star.depth + half_h;
        const Uint32 pixel = grey_pixel(VORTEX_FAR_DEPTH - star.depth, screen->format);
        plot_star(sx, sy, pixel, screen);
    }
}

const EffectHooks VORTEX_EFFECT = {
    "lumidrift rotate", nullptr, populate, draw_frame, RATE_UNSIGNED,
};
