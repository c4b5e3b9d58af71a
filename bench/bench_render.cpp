// SPDX-License-Identifier: Zlib
// Benchmarks of the renderer's digest, on frame 600 of each demo from a
// fixed seed:
//   digest/<effect>/bytewise   FNV-1a taken byte by byte, as it is defined
//   digest/<effect>/skipping   pixel_digest, which skips the black runs
// Registered where they are defined, beside the effects' benchmarks.
#include "demo_list.h"
#include "platform_offscreen.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr unsigned DIGEST_SEED = 20240601;
constexpr Uint32 DIGEST_FRAME = 600;

bool keep_last_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    if (frame == DIGEST_FRAME) {
        const auto* words = static_cast<const std::uint32_t*>(screen->pixels);
        static_cast<std::vector<std::uint32_t>*>(context)->assign(words,
                                                                  words + screen->w * screen->h);
    }
    return true;
}

template <std::uint64_t (*DIGEST)(const std::uint32_t*, int, int)>
void bm_digest(benchmark::State& state, const EffectHooks* fx) {
    std::vector<std::uint32_t> frame;
    run_offscreen(*fx, DIGEST_SEED, DIGEST_FRAME, keep_last_frame, &frame);
    for (auto _ : state) benchmark::DoNotOptimize(DIGEST(frame.data(), SCREEN_W, SCREEN_H));
}

[[maybe_unused]] const bool registered = [] {
    for (const DemoEntry& demo : DEMOS) {
        const std::string name = std::string("digest/") + demo.effect;
        benchmark::RegisterBenchmark((name + "/bytewise").c_str(), bm_digest<pixel_digest_bytewise>,
                                     demo.hooks)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/skipping").c_str(), bm_digest<pixel_digest>, demo.hooks)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
