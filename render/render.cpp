#include "render.h"

#include <cstring>

const DemoEntry* find_render_demo(const char* name) {
    for (const DemoEntry& demo : DEMOS)
        if (std::strcmp(name, demo.name) == 0 || std::strcmp(name, demo.short_name) == 0)
            return &demo;
    return nullptr;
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
