// SPDX-License-Identifier: Zlib
// Benchmarks of the renderer's digest, on frame 600 of each demo from a
// fixed seed:
//   digest/<effect>/bytewise   FNV-1a taken byte by byte, as it is defined
//   digest/<effect>/skipping   pixel_digest, which skips the black blocks
//   digest/<effect>/read       one read of the frame: every word or-ed
//                              together, 16 bytes at a time, four at once,
//                              which runs at the rate the memory delivers;
//                              what the digest is measured against
// Registered where they are defined, beside the effects' benchmarks; the
// summary sets the digest against the read.
#include "demo_list.h"
#include "platform_offscreen.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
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

// Each word of the frame or-ed into four running vectors, written out one by
// one as -O2 unrolls no loop of vectors; a frame is a whole number of 16
// words (800 x 600 is).
std::uint64_t read_frame(const std::uint32_t* words, int w, int h) {
    typedef std::uint32_t Words4 __attribute__((vector_size(16)));
    const auto load = [](const std::uint32_t* p) {
        Words4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    Words4 a = {}, b = {}, c = {}, d = {};
    for (const std::uint32_t* p = words; p != words + static_cast<long>(w) * h; p += 16) {
        a |= load(p);
        b |= load(p + 4);
        c |= load(p + 8);
        d |= load(p + 12);
    }
    const Words4 all = (a | b) | (c | d);
    return (all[0] | all[1]) | (all[2] | all[3]);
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
        benchmark::RegisterBenchmark((name + "/read").c_str(), bm_digest<read_frame>, demo.hooks)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
