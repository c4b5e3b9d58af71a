// SPDX-License-Identifier: Zlib
// Rendering the demos' frames without a display.
//
// A render runs an effect through run_demo itself on the offscreen platform
// (run_offscreen, platform_offscreen.h), so its frames are the shell's own,
// drawn on the offscreen 800 x 600, 32-bit screen in the display's format,
// rows without padding. Nothing here initialises SDL or opens a video driver.
// The demos themselves are looked up in the build's list (find_demo).
#pragma once

#include "demo_list.h"
#include "platform_offscreen.h"

#include <cstdint>

// FNV-1a, 64 bits, of w x h pixel words laid out row after row: each 32-bit
// word taken as its four bytes least significant first. It depends on the
// pixels alone, not on any file format. Black words are skipped 32 at a time
// and a run of them costs one multiplication or two, so a frame of the
// demos, black but for its stars, costs little more than reading it.
std::uint64_t pixel_digest(const std::uint32_t* words, int w, int h);

// The same digest taken byte by byte, as FNV-1a is defined: what
// pixel_digest is checked and timed against.
std::uint64_t pixel_digest_bytewise(const std::uint32_t* words, int w, int h);

// The digest of a frame on a surface whose rows have no padding.
inline std::uint64_t frame_digest(const SDL_Surface* screen) {
    return pixel_digest(static_cast<const std::uint32_t*>(screen->pixels), screen->w, screen->h);
}
