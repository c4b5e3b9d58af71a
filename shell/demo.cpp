// SPDX-License-Identifier: Zlib
// The demo shell's driver: start-up, frame loop, pacing, report.
#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Whole seconds from the start time to a fresh clock sample, negative if the
// clock was set back. The clock is kept as 32 bits, as the report always has.
Sint32 seconds_since(const DemoPlatform& p, Uint32 start) {
    return static_cast<Sint32>(static_cast<Uint32>(p.clock()) - start);
}

}  // namespace

long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division) {
    if (elapsed_seconds == 0) return static_cast<long>(frames);
    if (division == RATE_SIGNED)
        return static_cast<long>(static_cast<Sint32>(frames) / elapsed_seconds);
    return static_cast<long>(frames / static_cast<Uint32>(elapsed_seconds));
}

int run_demo(const EffectHooks& hooks, const DemoPlatform& p, const RunPlan& plan) {
    // ---- start-up -------------------------------------------------------
    const Uint32 start = static_cast<Uint32>(p.clock());
    std::srand(plan.seed_from_clock ? static_cast<unsigned>(p.clock()) : plan.seed);
    if (hooks.prepare) hooks.prepare();
    SDL_Surface* screen = p.open(hooks.caption);
    if (hooks.populate) hooks.populate(screen);

    // ---- frame loop -----------------------------------------------------
    Uint32 frames = 0;
    Uint32 last_tick = p.ticks();
    bool last = false;
    while (!last && !p.quit_requested()) {
        ++frames;
        last = plan.last_frame != 0 && frames == plan.last_frame;
        if (p.lock) p.lock(screen);
        hooks.draw_frame(screen);
        if (p.unlock) p.unlock(screen);
        // Unsigned subtraction gives the true difference across a wrap of
        // the tick counter. The last tick is the sample from before the
        // wait, so a pass that waited is followed by one that does not.
        const Uint32 now = p.ticks();
        const Uint32 elapsed = now - last_tick;
        if (elapsed < FRAME_MS) p.wait(FRAME_MS - elapsed);
        last_tick = now;
        p.present(screen, frames, last);
    }

    // ---- report and end -------------------------------------------------
    if (std::FILE* report = p.open_report ? p.open_report() : nullptr) {
        std::fprintf(report, "fps    : %ld\n",
                     report_rate(frames, seconds_since(p, start), hooks.rate_division));
        std::fprintf(report, "runtime: %ld\n", static_cast<long>(seconds_since(p, start)));
        p.close_report(report);
    }
    if (p.close) p.close();
    return 0;
}
