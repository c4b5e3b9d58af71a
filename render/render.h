// Rendering the demos' frames without a display.
//
// A render runs an effect through run_demo itself on the offscreen platform
// (run_offscreen), so its frames are the shell's own, drawn on the offscreen
// 800 x 600, 32-bit screen in the display's format. Nothing here initialises
// SDL or opens a video driver.
#pragma once

#include "demo.h"
#include "demo_list.h"

#include <cstddef>
#include <cstdint>

// The demo called name (program name or short name), or null.
const DemoEntry* find_render_demo(const char* name);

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
