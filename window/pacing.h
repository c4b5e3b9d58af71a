// SPDX-License-Identifier: Zlib
// When a frame the run shows goes into a window, and the frame-rate line a
// window may show: the same for every platform that puts the picture into a
// window of its own size.
//
// The run shows a frame about every 8 ms (every other pass skips its wait),
// which no display shows and a display server would copy in vain, so a
// picture goes into a window at most once per FRAME_MS, a display refresh;
// the frames between are drawn as ever and dropped, so the motion keeps the
// demos' own pace. The first frame goes at once, and the run's last frame
// always goes, so that it is the one that stays. Each window keeps its own
// record.
#pragma once

#include "platform.h"

struct PutPacing {
    bool put_once;   // a picture has gone into the window
    Uint32 last_put; // when, in ticks
};

// Whether the frame shown at tick `now` goes into the window; last: the
// run's last frame.
bool put_due(const PutPacing& pacing, Uint32 now, bool last);

// A picture went into the window at tick `now`.
void note_put(PutPacing& pacing, Uint32 now);

// The frame rate drawn in a corner with --fps: the frames the run shows each
// second (the demo's own frame rate, as its report counts), not the pictures
// put. The line reads "FPS: -" until the first second is over.
struct FrameRateLine {
    Uint32 start, frames;  // the second so far: its first tick, its frames
    char text[32];
};

// Counts a frame shown at tick `now` and gives the line to draw.
const char* count_frame(FrameRateLine& rate, Uint32 now);
