// SPDX-License-Identifier: Zlib
// The demo shell's driver: start-up, frame loop, pacing, report, failures.
#include "platform.h"

#include <cstdio>
#include <cstdlib>

namespace {

// SDL_Init's failure has a blank before the colon; the later ones do not.
// The platform's exit ends the process; one that came back would leave
// run_demo with nothing it could go on with.
[[noreturn]] void fail(const DemoPlatform& p, const char* format) {
    std::fprintf(stderr, format, p.get_error());
    p.exit(1);
    std::abort();
}

// Paints the whole screen black, ready for the next frame.
void clear_frame(SDL_Surface* screen, const DemoPlatform& p) {
    p.fill_rect(screen, nullptr, 0);
}

// Whole seconds from the start time to a fresh clock sample, negative if the
// clock was set back. The clock is kept as 32 bits, as the report always has.
Sint32 seconds_since(const DemoPlatform& p, Uint32 start) {
    return static_cast<Sint32>(static_cast<Uint32>(p.time(nullptr)) - start);
}

}  // namespace

long report_rate(Uint32 frames, Sint32 elapsed_seconds, RateDivision division) {
    if (elapsed_seconds == 0) return static_cast<long>(frames);
    if (division == RATE_SIGNED)
        return static_cast<long>(static_cast<Sint32>(frames) / elapsed_seconds);
    return static_cast<long>(frames / static_cast<Uint32>(elapsed_seconds));
}

bool draw_locked_frame(const EffectHooks& hooks, SDL_Surface* screen, const DemoPlatform& p) {
    if (SDL_MUSTLOCK(screen) && p.lock_surface(screen) < 0) return false;
    hooks.draw_frame(screen);
    if (SDL_MUSTLOCK(screen)) p.unlock_surface(screen);
    return true;
}

int run_demo(const EffectHooks& hooks, const DemoPlatform& p) {
    // ---- start-up -------------------------------------------------------
    const Uint32 start = static_cast<Uint32>(p.time(nullptr));
    p.srand(static_cast<unsigned>(p.time(nullptr)));
    if (hooks.prepare) hooks.prepare();

    if (p.init(SDL_INIT_VIDEO) < 0) fail(p, ".oO ( Oops : %s )\n");
    p.atexit(p.quit);

    // Only a key press or a quit request may ever be pending, so mouse,
    // focus and expose events (including those the display raises when it
    // opens) never end the run. The filter goes in before the display opens.
    for (int type = 0; type <= FILTER_LAST_TYPE; ++type) {
        if (type == FILTER_KEYDOWN || type == FILTER_QUIT) continue;
        p.event_state(static_cast<Uint8>(type), SDL_IGNORE);
    }

    SDL_Surface* screen = p.set_video_mode(SCREEN_W, SCREEN_H, SCREEN_BPP, VIDEO_FLAGS);
    if (!screen) fail(p, ".oO ( Oops: %s )\n");
    p.set_caption(hooks.caption, hooks.caption);
    p.show_cursor(0);
    if (hooks.populate) hooks.populate(screen);

    // ---- frame loop -----------------------------------------------------
    Uint32 frames = 0;
    Uint32 last_tick = p.get_ticks();
    while (!p.poll_event(nullptr)) {
        ++frames;
        if (!draw_locked_frame(hooks, screen, p)) fail(p, ".oO ( Oops: %s )\n");
        // Unsigned subtraction gives the true difference across a wrap of
        // the tick counter. The last tick is the sample from before the
        // delay, so a pass that waited is followed by one that does not.
        const Uint32 now = p.get_ticks();
        const Uint32 elapsed = now - last_tick;
        if (elapsed < FRAME_MS) p.delay(FRAME_MS - elapsed);
        last_tick = now;
        p.flip(screen);
        clear_frame(screen, p);
    }

    // ---- report and shutdown --------------------------------------------
    if (std::FILE* report = p.open_report()) {
        std::fprintf(report, "fps    : %ld\n",
                     report_rate(frames, seconds_since(p, start), hooks.rate_division));
        std::fprintf(report, "runtime: %ld\n", static_cast<long>(seconds_since(p, start)));
        p.close_report(report);
    }
    p.show_cursor(1);
    p.quit();
    return 0;
}
