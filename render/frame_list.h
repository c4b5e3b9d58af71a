// The frames a render writes, as the user lists them: numbers and ranges
// separated by commas, a range optionally with a step, e.g. "1,197,500-520/5".
//
// Frames count from 1, the first draw_frame of a run, as in the demos. The
// list is kept as it was written (up to FRAME_LIST_MAX_ITEMS items); a frame
// is asked for if any item names it, so overlapping items write it once.
#pragma once

#include <cstddef>
#include <cstdint>

// The highest frame a render goes to: more than two hundred full morph cycles,
// and six digits in a file name.
constexpr std::uint32_t FRAME_MAX = 999999;

constexpr int FRAME_LIST_MAX_ITEMS = 64;

// Room for any message parse_frame_list or parse_whole_number writes.
constexpr std::size_t PARSE_ERROR_SIZE = 160;

// Frames first, first + step, ... up to last (first <= last, step >= 1).
// A single frame is first = last, step 1.
struct FrameRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
};

struct FrameList {
    FrameRange items[FRAME_LIST_MAX_ITEMS];
    int count;
};

// Reads a decimal number from 0 to max, digits only, no sign or blank. On
// failure returns false and writes a one-line reason naming what (e.g.
// "seed") into error.
bool parse_whole_number(const char* text, std::uint32_t max, const char* what,
                        std::uint32_t& value, char* error, std::size_t error_size);

// Reads a frame list: items N, A-B or A-B/S, separated by single commas, each
// number from 1 to FRAME_MAX, A <= B, S >= 1. On failure returns false,
// leaves list unusable and writes a one-line reason, naming the item, into
// error.
bool parse_frame_list(const char* text, FrameList& list, char* error, std::size_t error_size);

// Whether some item of the list names the frame.
bool frame_listed(const FrameList& list, std::uint32_t frame);

// The last frame some item names: how far a render has to run.
std::uint32_t last_listed_frame(const FrameList& list);

// How many different frames the list names.
std::uint32_t count_listed_frames(const FrameList& list);
