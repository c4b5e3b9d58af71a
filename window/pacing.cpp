// SPDX-License-Identifier: Zlib
#include "pacing.h"

#include <cstdio>

namespace {

// The frame rate's line is made new each second.
constexpr Uint32 RATE_MS = 1000;

}  // namespace

bool put_due(const PutPacing& p, Uint32 now, bool last) {
    // Unsigned subtraction keeps the difference right when the ticks wrap past 2^32.
    return !p.put_once || last || now - p.last_put >= FRAME_MS;
}

void note_put(PutPacing& p, Uint32 now) {
    p.put_once = true;
    p.last_put = now;
}

const char* count_frame(FrameRateLine& rate, Uint32 now) {
    ++rate.frames;
    const Uint32 elapsed = now - rate.start;
    if (elapsed >= RATE_MS) {
        // Divided by the time really elapsed, not by RATE_MS: 130 frames in 1040 ms read 125.0.
        // The padding to 8 keeps the line's length steady.
        std::snprintf(rate.text, sizeof rate.text, "FPS: %-8.1f", static_cast<double>(rate.frames) * 1000.0 / elapsed);
        rate.start = now;
        rate.frames = 0;
    } else if (!rate.text[0]) {
        // Only before the first rate; later calls keep the last one.
        std::snprintf(rate.text, sizeof rate.text, "FPS: %-8s", "-");
    }
    return rate.text;
}
