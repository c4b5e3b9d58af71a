// SPDX-License-Identifier: Zlib
// The web page's platform: emscripten's JavaScript SDL 1.2 and its C library.
//
// That SDL numbers its events as SDL 2 does (a key press is 0x300 there, not
// 2), and its SDL_EventState takes those numbers. The shell's event filter is
// written in SDL 1.2's numbers, 0 to 31, so event_state here turns each SDL
// 1.2 type into every browser type that carries the same events. The filter
// then means the same in both builds: only a key press or a quit request can
// be pending.
//
// The page may ask for a seed (?seed=N): the run takes it instead of the
// clock's second, while the clock still times the run for the report, and the
// page is told the seed the run used either way.
#include "platform_sdl.h"

#include <emscripten.h>

#include <ctime>

namespace {

constexpr int SDL12_USEREVENT = 24;

struct WebEventTypes {
    Uint8 sdl12_type;
    Uint32 web_types[3];  // ends at the first 0
};

constexpr WebEventTypes WEB_EVENT_TYPES[] = {
    {1, {SDL_ACTIVEEVENT, SDL_WINDOWEVENT}},  // the page's focus and visibility
    {FILTER_KEYDOWN, {SDL_KEYDOWN, SDL_TEXTEDITING, SDL_TEXTINPUT}},  // a key press and its text
    {3, {SDL_KEYUP}},
    {4, {SDL_MOUSEMOTION, SDL_FINGERMOTION}},  // emscripten also reports a drag as a touch
    {5, {SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL, SDL_FINGERDOWN}},  // SDL 1.2: the wheel is buttons
    {6, {SDL_MOUSEBUTTONUP, SDL_FINGERUP}},
    {7, {SDL_JOYAXISMOTION}},
    {8, {SDL_JOYBALLMOTION}},
    {9, {SDL_JOYHATMOTION}},
    {10, {SDL_JOYBUTTONDOWN}},
    {11, {SDL_JOYBUTTONUP}},
    {FILTER_QUIT, {SDL_QUIT}},
    {13, {SDL_SYSWMEVENT}},
    {16, {SDL_VIDEORESIZE}},
    {17, {SDL_VIDEOEXPOSE}},
};

// Sets every browser type of one SDL 1.2 type and returns the first one's
// former state; a type that no browser event carries reads as ignored.
Uint8 web_event_state(Uint8 type, int state) {
    if (type >= SDL12_USEREVENT && type <= FILTER_LAST_TYPE)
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

// The seed the page asks for, 0 to 2^32 - 1, or -1 for none.
EM_JS(double, page_seed, (), {
    var seed = Module['lumidriftSeed'];
    return typeof seed == 'number' ? seed : -1;
});

EM_JS(void, tell_page_seed, (unsigned seed), { Module['lumidriftSeedUsed'] = seed >>> 0; });

unsigned web_seed() {
    const double asked = page_seed();
    const unsigned seed = asked >= 0 ? static_cast<unsigned>(asked) : static_cast<unsigned>(std::time(nullptr));
    tell_page_seed(seed);
    return seed;
}

// Its headers declare two calls with const where SDL 1.2 has none.
int web_fill_rect(SDL_Surface* dst, SDL_Rect* rect, Uint32 color) {
    return SDL_FillRect(dst, rect, color);
}
char* web_get_error() { return const_cast<char*>(SDL_GetError()); }

// SDL 1.2's calls as emscripten's SDL has them, but for the event numbers
// and the two forms above.
constexpr SdlCalls PAGE_SDL = {
    .time = clib_time,
    .init = SDL_Init,
    .atexit = clib_atexit,
    .event_state = web_event_state,
    .set_video_mode = SDL_SetVideoMode,
    .set_caption = SDL_WM_SetCaption,
    .show_cursor = SDL_ShowCursor,
    .poll_event = SDL_PollEvent,
    .lock_surface = SDL_LockSurface,
    .unlock_surface = SDL_UnlockSurface,
    .get_ticks = SDL_GetTicks,
    .delay = SDL_Delay,
    .flip = SDL_Flip,
    .fill_rect = web_fill_rect,
    .get_error = web_get_error,
    .quit = SDL_Quit,
    .exit = clib_exit,
};

}  // namespace

int run_demo(const EffectHooks& hooks) {
    DemoPlatform page = sdl_platform(PAGE_SDL);
    page.seed = web_seed;
    return run_demo(hooks, page);
}
