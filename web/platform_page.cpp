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

// SDL 1.2's calls as emscripten's SDL has them, but for the event numbers.
constexpr SdlCalls page_sdl() {
    SdlCalls calls = SDL_CALLS;
    calls.event_state = web_event_state;
    return calls;
}
constexpr SdlCalls PAGE_SDL = page_sdl();

}  // namespace

int run_demo(const EffectHooks& hooks) {
    const DemoPlatform page = sdl_platform(PAGE_SDL);
    return run_demo(hooks, page, {.seed = web_seed()});
}
