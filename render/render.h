// Rendering the demos' frames without a display.
//
// A render runs an effect exactly as run_demo does, through the same
// EffectHooks and the shell's own per-frame steps (draw_locked_frame,
// clear_frame), on an offscreen 800 x 600, 32-bit surface in the display's
// format. Nothing here initialises SDL or opens a video driver: the surface is
// a plain software surface.
#pragma once

#include "demo.h"

#include <cstddef>
#include <cstdint>

// One demo the renderer knows: its program name, the short name it may be
// called by, and its effect.
struct RenderDemo {
    const char* name;        // "transform_demo"
    const char* short_name;  // "transform"
    const EffectHooks* hooks;
};

constexpr int RENDER_DEMO_COUNT = 3;
extern const RenderDemo RENDER_DEMOS[RENDER_DEMO_COUNT];

// The demo called name (program name or short name), or null.
const RenderDemo* find_render_demo(const char* name);

// An 800 x 600, 32-bit software surface with red at bit 16, green at 8, blue
// at 0, as the demos' display mode gives, filled with 0. Null if SDL cannot
// allocate it. The caller frees it with SDL_FreeSurface.
SDL_Surface* create_offscreen_screen();

// Called once for every frame of a render, after the frame is drawn and
// before it is cleared; frame counts from 1. Returning false stops the render.
typedef bool (*FrameSink)(std::uint32_t frame, const SDL_Surface* screen, void* context);

// Runs the effect from the start for frames 1 to last_frame on screen, as the
// shell would: srand(seed) once, prepare, populate, then for each frame
// draw_locked_frame, the sink, clear_frame. The effects keep their state in
// static storage, so one render at a time. Returns false if a lock failed or
// the sink stopped the render.
bool render_frames(const EffectHooks& hooks, unsigned seed, SDL_Surface* screen,
                   std::uint32_t last_frame, FrameSink sink, void* context);

// FNV-1a, 64 bits, of a frame's pixel words: row by row, each 32-bit word
// taken as its four bytes least significant first. It depends on the pixels
// alone, not on any file format or the surface's row padding.
std::uint64_t frame_digest(const SDL_Surface* screen);

// The same hash of w x h pixel words laid out row after row without padding.
std::uint64_t pixel_digest(const std::uint32_t* words, int w, int h);

// Row y of a 32-bit surface, as pixel words.
inline const std::uint32_t* frame_row(const SDL_Surface* screen, int y) {
    const auto* row = static_cast<const std::uint8_t*>(screen->pixels) +
                      static_cast<std::size_t>(y) * screen->pitch;
    return reinterpret_cast<const std::uint32_t*>(row);
}

// The pixel word at (x, y) of a 32-bit surface.
inline std::uint32_t frame_pixel(const SDL_Surface* screen, int x, int y) {
    return frame_row(screen, y)[x];
}
