// The demo shell's driver: start-up, frame loop, pacing, report, failures.
#include "demo.h"

#include <cstdio>
#include <cstdlib>

namespace {

// SDL 1.2 declares these with C linkage and plain signatures; wrapping the C
// library ones keeps the table's types independent of glibc's attributes.
time_t c_time(time_t* t) { return std::time(t); }
void c_srand(unsigned seed) { std::srand(seed); }
int c_atexit(void (*fn)()) { return std::atexit(fn); }
void c_exit(int status) { std::exit(status); }

// SDL_Init's failure has a blank before the colon; the later ones do not.
void fail(const DemoPlatform& p, const char* format) {
    std::fprintf(stderr, format, p.get_error());
    p.exit(1);
}

// Whole seconds from the start time to a fresh clock sample, negative if the
// clock was set back. The clock is kept as 32 bits, as the report always has.
Sint32 seconds_since(const DemoPlatform& p, Uint32 start) {
    return static_cast<Sint32>(static_cast<Uint32>(p.time(nullptr)) - start);
}

#ifdef __EMSCRIPTEN__
// Emscripten's SDL 1.2 is a JavaScript one that numbers its events as SDL 2
// does (a key press is 0x300 there, not 2), and its SDL_EventState takes those
// numbers. The event filter is written in SDL 1.2's numbers, 0 to 31, so here
// the platform's event_state turns each SDL 1.2 type into every browser type
// that carries the same events. The filter then means the same in both
// builds: only a key press or a quit request can be pending.
constexpr int SDL12_KEYDOWN = 2;
constexpr int SDL12_QUIT = 12;
constexpr int SDL12_USEREVENT = 24;

struct WebEventTypes {
    Uint8 sdl12_type;
    Uint32 web_types[3];  // ends at the first 0
};

constexpr WebEventTypes WEB_EVENT_TYPES[] = {
    {1, {SDL_ACTIVEEVENT, SDL_WINDOWEVENT}},  // the page's focus and visibility
    {2, {SDL_KEYDOWN, SDL_TEXTEDITING, SDL_TEXTINPUT}},  // a key press and its text
    {3, {SDL_KEYUP}},
    {4, {SDL_MOUSEMOTION, SDL_FINGERMOTION}},  // emscripten also reports a drag as a touch
    {5, {SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL, SDL_FINGERDOWN}},  // SDL 1.2: the wheel is buttons
    {6, {SDL_MOUSEBUTTONUP, SDL_FINGERUP}},
    {7, {SDL_JOYAXISMOTION}},
    {8, {SDL_JOYBALLMOTION}},
    {9, {SDL_JOYHATMOTION}},
    {10, {SDL_JOYBUTTONDOWN}},
    {11, {SDL_JOYBUTTONUP}},
    {12, {SDL_QUIT}},
    {13, {SDL_SYSWMEVENT}},
    {16, {SDL_VIDEORESIZE}},
    {17, {SDL_VIDEOEXPOSE}},
};

// Sets every browser type of one SDL 1.2 type and returns the first one's
// former state; a type that no browser event carries reads as ignored.
Uint8 web_event_state(Uint8 type, int state) {
    if (type >= SDL12_USEREVENT && type <= 31)
        return SDL_EventState(SDL_USEREVENT + (type - SDL12_USEREVENT), state);
    for (const WebEventTypes& entry : WEB_EVENT_TYPES) {
        if (entry.sdl12_type != type) continue;
        const Uint8 former = SDL_EventState(entry.web_types[0], state);
        for (int i = 1; i < 3 && entry.web_types[i] != 0; ++i)
            SDL_EventState(entry.web_types[i], state);
        return former;
    }
    return SDL_IGNORE;
}

// Its headers also declare two calls with const where SDL 1.2 has none.
int web_fill_rect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color) {
    return SDL_FillRect(dst, rect, color);
}
char* web_get_error() { return const_cast<char*>(SDL_GetError()); }

constexpr Uint8 (*EVENT_STATE)(Uint8, int) = web_event_state;
constexpr int (*FILL_RECT)(SDL_Surface*, SDL_Rect*, Uint32) = web_fill_rect;
constexpr char* (*GET_ERROR)() = web_get_error;
#else
constexpr int SDL12_KEYDOWN = SDL_KEYDOWN;
constexpr int SDL12_QUIT = SDL_QUIT;
constexpr Uint8 (*EVENT_STATE)(Uint8, int) = SDL_EventState;
constexpr int (*FILL_RECT)(SDL_Surface*, SDL_Rect*, Uint32) = SDL_FillRect;
constexpr char* (*GET_ERROR)() = SDL_GetError;
#endif

}  // namespace

const DemoPlatform SDL_PLATFORM = {
    c_time,          c_srand,         SDL_Init,          c_atexit,
    EVENT_STATE,     SDL_SetVideoMode, SDL_WM_SetCaption, SDL_ShowCursor,
    SDL_PollEvent,   SDL_LockSurface, SDL_UnlockSurface, SDL_GetTicks,
    SDL_Delay,       SDL_Flip,        FILL_RECT,         GET_ERROR,
    SDL_Quit,        c_exit,
};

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

void clear_frame(SDL_Surface* screen, const DemoPlatform& p) {
    p.fill_rect(screen, nullptr, 0);
}

int run_demo(const EffectHooks& hooks, const DemoPlatform& p) {
    // ---- start-up -------------------------------------------------------
    const Uint32 start = static_cast<Uint32>(p.time(nullptr));
    p.srand(static_cast<unsigned>(p.time(nullptr)));
    if (hooks.prepare) hooks.prepare();

    if (p.init(SDL_INIT_VIDEO) < 0) {
        fail(p, ".oO ( Oops : %s )\n");
        return 1;
    }
    p.atexit(p.quit);

    // Only a key press or a quit request may ever be pending, so mouse,
    // focus and expose events (including those the display raises when it
    // opens) never end the run. The filter goes in before the display opens.
    for (int type = 0; type <= 31; ++type) {
        if (type == SDL12_KEYDOWN || type == SDL12_QUIT) continue;
        p.event_state(static_cast<Uint8>(type), SDL_IGNORE);
    }

    SDL_Surface* screen = p.set_video_mode(SCREEN_W, SCREEN_H, SCREEN_BPP, VIDEO_FLAGS);
    if (!screen) {
        fail(p, ".oO ( Oops: %s )\n");
        return 1;
    }
    p.set_caption(hooks.caption, hooks.caption);
    p.show_cursor(0);
    if (hooks.populate) hooks.populate(screen);

    // ---- frame loop -----------------------------------------------------
    Uint32 frames = 0;
    Uint32 last_tick = p.get_ticks();
    while (!p.poll_event(nullptr)) {
        ++frames;
        if (!draw_locked_frame(hooks, screen, p)) {
            fail(p, ".oO ( Oops: %s )\n");
            return 1;
        }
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
    if (FILE* report = std::fopen(REPORT_FILE, "w")) {
        std::fprintf(report, "fps    : %ld\n",
                     report_rate(frames, seconds_since(p, start), hooks.rate_division));
        std::fprintf(report, "runtime: %ld\n", static_cast<long>(seconds_since(p, start)));
        std::fclose(report);
    }
    p.show_cursor(1);
    p.quit();
    return 0;
}
