// SPDX-License-Identifier: Zlib
// The frames a render writes, as the user lists them: numbers and ranges
// separated by commas, a range optionally with a step, e.g. "1,197,500-520/5".
//
// Frames count from 1, the first draw_frame of a run, as in the demos. The
// list is kept as it was written (up to FRAME_LIST_MAX_ITEMS items); a frame
// is asked for if any item names it, so overlapping items write it once.
#pragma once

#include <cstdint>
#include <string>

// The highest frame a render goes to: more than two hundred full morph cycles,
// and six digits in a file name.
constexpr std::uint32_t FRAME_MAX = 999999;

constexpr int FRAME_LIST_MAX_ITEMS = 64;

// Frames first, first + step, ... up to last (first <= last, step >= 1).
// A single frame is first = last, step 1.
struct FrameRange {
    std::uint32_t first, last, step;
};

struct FrameList {
    FrameRange items[FRAME_LIST_MAX_ITEMS];
    int count;
};

// Reads a frame list: items N, A-B or A-B/S, separated by single commas, each
// number from 1 to FRAME_MAX, A <= B, S >= 1. Gives "" or a one-line reason
// that names the item; the list is then unusable.
std::string parse_frame_list(const char* text, FrameList& list);

// Whether some item of the list names the frame.
bool frame_listed(const FrameList& list, std::uint32_t frame);

// The last frame some item names: how far a render has to run.
std::uint32_t last_listed_frame(const FrameList& list);

// How many different frames the list names.
std::uint32_t count_listed_frames(const FrameList& list);
