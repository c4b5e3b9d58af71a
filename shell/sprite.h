// SPDX-License-Identifier: Zlib
// The star sprite: a grey five-pixel cross written straight into the pixels of
// a locked 32-bit surface, each star with one grey_pixel and one plot_star.
//
// An effect draws a frame through its own copy of the screen's record,
// SDL_Surface frame = *screen, taken at the start of draw_frame, and hands
// &frame to plot_star (through a StarPlotter). To the compiler a Uint32 pixel
// store might land on the screen record's int fields, so drawing through the
// screen itself reloads w, h, pitch and pixels at every put_pixel; a local
// copy whose address goes nowhere else cannot be written by those stores, and
// its fields stay in registers for the whole frame. The pixels written are the
// screen's own.
#pragma once

#include <SDL.h>

#include <cstddef>

// The five stores of a cross are the whole cost of drawing a star; a call per
// pixel would cost more than the store, so every compiler is told to inline.
#define SPRITE_INLINE [[gnu::always_inline]] inline

// A grey level 0..255 as a pixel of the surface's format: the level goes
// unchanged into the red, green and blue channels, alpha stays 0.
SPRITE_INLINE Uint32 grey_pixel(int level, const SDL_PixelFormat* format) {
    const Uint32 g = static_cast<Uint32>(level);
    return (g << format->Rshift) | (g << format->Gshift) | (g << format->Bshift);
}

// Writes one pixel if (x, y) lies on the surface. Coordinates are unsigned, so
// one test per axis rejects both edges: a caller's -1 arrives as 65535 in the
// 16-bit form and as 2^32 - 1 in the 32-bit form. Rows are addressed by pitch,
// so padded rows are handled. Only valid while the surface is locked.
SPRITE_INLINE void put_pixel(Uint16 x, Uint16 y, Uint32 pixel, SDL_Surface* surface) {
    if (x >= surface->w || y >= surface->h) return;
    const std::size_t index = (static_cast<std::size_t>(y) * surface->pitch) / 4 + x;
    static_cast<Uint32*>(surface->pixels)[index] = pixel;
}

SPRITE_INLINE void put_pixel(Uint32 x, Uint32 y, Uint32 pixel, SDL_Surface* surface) {
    if (x >= static_cast<Uint32>(surface->w) || y >= static_cast<Uint32>(surface->h)) return;
    const std::size_t index = (static_cast<std::size_t>(y) * surface->pitch) / 4 + x;
    static_cast<Uint32*>(surface->pixels)[index] = pixel;
}

// The cross of a star at a projected float position, the tumbling effects'
// form. Each arm is formed in double from the float position and truncated on
// its own: done in float, sx + 1 rounds up into the next column when sx lies
// just below a power of two (255.99998 + 1 gives 257, not 256.99998).
SPRITE_INLINE void plot_star(float sx, float sy, Uint32 pixel, SDL_Surface* surface) {
    const double x = sx;
    const double y = sy;
    const Uint16 cx = static_cast<Uint16>(static_cast<int>(x));
    const Uint16 cy = static_cast<Uint16>(static_cast<int>(y));
    put_pixel(cx, cy, pixel, surface);
    put_pixel(static_cast<Uint16>(static_cast<int>(x - 1.0)), cy, pixel, surface);
    put_pixel(static_cast<Uint16>(static_cast<int>(x + 1.0)), cy, pixel, surface);
    put_pixel(cx, static_cast<Uint16>(static_cast<int>(y - 1.0)), pixel, surface);
    put_pixel(cx, static_cast<Uint16>(static_cast<int>(y + 1.0)), pixel, surface);
}

// The cross of a star at an integer position, the vortex's form.
SPRITE_INLINE void plot_star(int sx, int sy, Uint32 pixel, SDL_Surface* surface) {
    const Uint32 x = static_cast<Uint32>(sx);
    const Uint32 y = static_cast<Uint32>(sy);
    put_pixel(x, y, pixel, surface);
    put_pixel(x - 1, y, pixel, surface);
    put_pixel(x + 1, y, pixel, surface);
    put_pixel(x, y - 1, pixel, surface);
    put_pixel(x, y + 1, pixel, surface);
}

// The out of an effect's frame function that draws: star k's cross at
// (sx, sy) in the given pixel, on the surface (the effect's own copy of the
// screen's record, see above).
struct StarPlotter {
    SDL_Surface* surface;

    template <typename Coord>
    SPRITE_INLINE void operator()(int, Coord sx, Coord sy, Uint32 pixel) const {
        plot_star(sx, sy, pixel, surface);
    }
};
