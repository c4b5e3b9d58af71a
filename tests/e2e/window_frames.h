// SPDX-License-Identifier: Zlib
// The frames the screensaver tests expect in a window, as 0x00RRGGBB words,
// row after row: the renderer's frame, and that frame as a window of some
// size shows it. Each test wraps them in its own picture record.
#pragma once

#include "demo.h"
#include "layout.h"

#include <cstdint>
#include <string>
#include <vector>

// Frame `frame` of the effect from the seed, as the offscreen run (the
// renderer) draws it: 800 x 600 words.
std::vector<std::uint32_t> renderer_frame(const EffectHooks& hooks, unsigned seed, Uint32 frame);

// What a window of w x h shows of that frame, laid out and scaled by the
// picture-in-a-window room's own calls, black around: for waiting until a
// window shows a frame; the tests judge what it shows by their own rules.
std::vector<std::uint32_t> window_shows(const std::vector<std::uint32_t>& frame, int w, int h,
                                        PictureScaling scaling);

// Where two pictures differ, for a failure message; "" if they are the same.
std::string picture_difference(int got_w, int got_h, const std::vector<std::uint32_t>& got, int want_w, int want_h,
                               const std::vector<std::uint32_t>& want);
