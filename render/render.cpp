#include "render.h"

#include "cube.h"
#include "morph.h"
#include "vortex.h"

#include <cstdlib>
#include <cstring>

const RenderDemo RENDER_DEMOS[RENDER_DEMO_COUNT] = {
    {"transform_demo", "transform", &MORPH_EFFECT},
    {"rotate_demo", "rotate", &VORTEX_EFFECT},
    {"space_demo", "space", &CUBE_EFFECT},
};

const RenderDemo* find_render_demo(const char* name) {
    for (const RenderDemo& demo : RENDER_DEMOS)
        if (std::strcmp(name, demo.name) == 0 || std::strcmp(name, demo.short_name) == 0)
            return &demo;
    return nullptr;
}

SDL_Surface* create_offscreen_screen() {
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, SCREEN_BPP,
                                               0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
    // A display that has just opened is black; so is this surface before
    // frame 1, whatever the allocator left in it.
    if (screen) clear_frame(screen);
    return screen;
}

bool render_frames(const EffectHooks& hooks, unsigned seed, SDL_Surface* screen,
                   std::uint32_t last_frame, FrameSink sink, void* context) {
    std::srand(seed);
    if (hooks.prepare) hooks.prepare();
    if (hooks.populate) hooks.populate(screen);
    for (std::uint32_t frame = 1; frame <= last_frame; ++frame) {
        if (!draw_locked_frame(hooks, screen)) return false;
        if (!sink(frame, screen, context)) return false;
        clear_frame(screen);
    }
    return true;
}

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

std::uint64_t hash_words(std::uint64_t h, const std::uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t word = words[i];
        for (int byte = 0; byte < 4; ++byte) {
            h ^= (word >> (8 * byte)) & 0xFFu;
            h *= FNV_PRIME;
        }
    }
    return h;
}

}  // namespace

std::uint64_t frame_digest(const SDL_Surface* screen) {
    std::uint64_t h = FNV_OFFSET;
    for (int y = 0; y < screen->h; ++y) h = hash_words(h, frame_row(screen, y), screen->w);
    return h;
}

std::uint64_t pixel_digest(const std::uint32_t* words, int w, int h) {
    return hash_words(FNV_OFFSET, words, w * h);
}
