// SPDX-License-Identifier: Zlib
// Benchmarks of the demos' effects on an offscreen 800 x 600 surface.
//
// For each effect of the demo list (DEMOS, demo_list.h):
//   <effect>/draw_frame   the effect's own draw_frame, frame after frame
//   <effect>/arithmetic   the effect's own frame function with every cross
//                         sunk instead of drawn: no pixel written
//   <effect>/stores       the 800 crosses (4000 put_pixel stores) of one
//                         recorded frame, without the arithmetic
//   <effect>/whole_frame  one pass of the real frame loop on the offscreen
//                         platform: poll, lock, draw, unlock, pacing, flip, clear
//   <effect>/setup        prepare and populate
//   <effect>/run_demo     the real run_demo on the offscreen platform for
//                         RUN_FRAMES frames, start-up and shutdown included
// and null/whole_frame, the shell's frame around an effect that draws nothing.
// The two parts are timed by per-effect functions (EFFECT_PARTS below); an
// effect with none gets the other four. A summary at the end sets each
// draw_frame against the sum of its two parts: a ratio near 1 means the frame
// spends its time on nothing but that work.
#include "bench_window.h"
#include "cube.h"
#include "demo_list.h"
#include "morph.h"
#include "null_effect.h"
#include "platform_offscreen.h"
#include "sprite.h"
#include "vortex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Any fixed seed: the benchmarks only need the same work from run to run.
constexpr unsigned BENCH_SEED = 20240601;

// Frames run before one frame's crosses are recorded for the stores part, so
// that the recorded frame is a typical one rather than the first.
constexpr int WARM_FRAMES = 600;

// Frames of one whole run of the shell on the offscreen platform.
constexpr Uint32 RUN_FRAMES = 200;

// ---- the offscreen screen ---------------------------------------------------

SDL_Surface* const screen = offscreen_screen();

// The effect from its start, before its first frame: the shell's own
// start-up (seeded, prepared, populated on the offscreen screen), a run of
// no frames.
void start_effect(const EffectHooks& fx) { run_offscreen(fx, BENCH_SEED, 0, nullptr, nullptr); }

// ---- one cross per star, as recorded for the stores part --------------------

// Coord is int for the vortex, float for the tumbling effects.
template <typename Coord>
struct Cross {
    Coord sx, sy;
    Uint32 pixel;
};

Cross<int> vortex_crosses[STAR_COUNT];
Cross<float> cube_crosses[STAR_COUNT];
Cross<float> morph_crosses[STAR_COUNT];

// Where the arithmetic's results go: sunk one by one while timed, recorded
// once for the stores part.
struct Sink {
    template <typename Coord>
    void operator()(int, Coord sx, Coord sy, Uint32 pixel) const {
        benchmark::DoNotOptimize(sx);
        benchmark::DoNotOptimize(sy);
        benchmark::DoNotOptimize(pixel);
    }
};

template <typename Coord>
struct Record {
    Cross<Coord>* crosses;
    void operator()(int k, Coord sx, Coord sy, Uint32 pixel) const { crosses[k] = {sx, sy, pixel}; }
};

// ---- each effect's frame without its pixels ----------------------------------

// The effect's own frame function on the effect's own state, as draw_frame
// runs it, with out in place of the cross.
template <typename Out>
void vortex_arithmetic(Out out) {
    vortex_frame(vortex_stars(), *screen, out);
}

template <typename Out>
void cube_arithmetic(Out out) {
    cube_frame(cube_state(), *screen, out);
}

template <typename Out>
void morph_arithmetic(Out out) {
    morph_frame(morph_state(), *screen, out);
}

// ---- the benchmarks ---------------------------------------------------------

void bm_draw_frame(benchmark::State& state, const EffectHooks* fx) {
    start_effect(*fx);
    for (auto _ : state) {
        fx->draw_frame(screen);
        benchmark::ClobberMemory();
    }
}

// One frame-loop pass of the shell on the offscreen platform per iteration:
// poll, lock, draw, unlock, pacing on the simulated clock, flip, clear. The
// run goes on until the benchmark has its iterations; the first one starts
// after frame 1 is drawn.
bool next_iteration(Uint32, const SDL_Surface*, void* context) {
    return static_cast<benchmark::State*>(context)->KeepRunning();
}

void bm_whole_frame(benchmark::State& state, const EffectHooks* fx) {
    run_offscreen(*fx, BENCH_SEED, 0xFFFFFFFFu, next_iteration, &state);
}

void bm_setup(benchmark::State& state, const EffectHooks* fx) {
    std::srand(BENCH_SEED);
    for (auto _ : state) {
        if (fx->prepare) fx->prepare();
        if (fx->populate) fx->populate(screen);
        benchmark::ClobberMemory();
    }
}

// The whole shell, start-up to shutdown, on the offscreen platform: its frame
// loop, pacing included, with a simulated clock that never sleeps.
void bm_run_demo(benchmark::State& state, const EffectHooks* fx) {
    for (auto _ : state) {
        run_demo(*fx, offscreen_platform(), {.seed = BENCH_SEED, .last_frame = RUN_FRAMES});
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = RUN_FRAMES;
}

// The effect's frame from its start as draw_frame gets it, every result sunk.
template <void (*Arithmetic)(Sink)>
void bm_arithmetic(benchmark::State& state, const EffectHooks* fx) {
    start_effect(*fx);
    for (auto _ : state) Arithmetic(Sink{});
}

// The stores of one recorded frame, replayed: the cross of every star through
// plot_star, five put_pixel calls each, at the positions the arithmetic gave,
// through a copy of the screen's record as draw_frame draws (see sprite.h).
template <typename Coord>
void replay_stores(benchmark::State& state, const Cross<Coord>* crosses) {
    SDL_Surface frame = *screen;
    for (auto _ : state) {
        for (int k = 0; k < STAR_COUNT; ++k)
            plot_star(crosses[k].sx, crosses[k].sy, crosses[k].pixel, &frame);
        benchmark::ClobberMemory();
    }
}

void bm_vortex_stores(benchmark::State& state) { replay_stores(state, vortex_crosses); }
void bm_cube_stores(benchmark::State& state) { replay_stores(state, cube_crosses); }
void bm_morph_stores(benchmark::State& state) { replay_stores(state, morph_crosses); }

void record_crosses() {
    start_effect(VORTEX_EFFECT);
    for (int f = 0; f < WARM_FRAMES; ++f) vortex_arithmetic(Sink{});
    vortex_arithmetic(Record<int>{vortex_crosses});

    start_effect(CUBE_EFFECT);
    for (int f = 0; f < WARM_FRAMES; ++f) cube_arithmetic(Sink{});
    cube_arithmetic(Record<float>{cube_crosses});

    // 600 frames in, the cloud is on its way from the scatter to the helix.
    start_effect(MORPH_EFFECT);
    for (int f = 0; f < WARM_FRAMES; ++f) morph_arithmetic(Sink{});
    morph_arithmetic(Record<float>{morph_crosses});
}

// The two parts of each effect's frame, by the effect's name in DEMOS.
struct EffectParts {
    const char* effect;
    void (*arithmetic)(benchmark::State&, const EffectHooks*);
    void (*stores)(benchmark::State&);
};

const EffectParts EFFECT_PARTS[] = {
    {"vortex", bm_arithmetic<vortex_arithmetic<Sink>>, bm_vortex_stores},
    {"cube", bm_arithmetic<cube_arithmetic<Sink>>, bm_cube_stores},
    {"morph", bm_arithmetic<morph_arithmetic<Sink>>, bm_morph_stores},
};

const EffectParts* parts_of(const DemoEntry& demo) {
    for (const EffectParts& parts : EFFECT_PARTS)
        if (std::strcmp(parts.effect, demo.effect) == 0) return &parts;
    return nullptr;
}

void register_benchmarks() {
    for (const DemoEntry& demo : DEMOS) {
        const std::string name = demo.effect;
        const EffectHooks* fx = demo.hooks;
        // The three that the ratio compares run next to each other.
        benchmark::RegisterBenchmark((name + "/draw_frame").c_str(), bm_draw_frame, fx)
            ->Unit(benchmark::kMicrosecond);
        if (const EffectParts* parts = parts_of(demo)) {
            benchmark::RegisterBenchmark((name + "/arithmetic").c_str(), parts->arithmetic, fx)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/stores").c_str(), parts->stores)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark((name + "/whole_frame").c_str(), bm_whole_frame, fx)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/setup").c_str(), bm_setup, fx)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/run_demo").c_str(), bm_run_demo, fx)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("null/whole_frame", bm_whole_frame, &NULL_EFFECT)
        ->Unit(benchmark::kMicrosecond);
}

// ---- the summary ------------------------------------------------------------

// The console output as usual, then three tables of CPU microseconds per
// call: the effects, with the ratio of draw_frame to the sum of its parts,
// the renderer's digest against one read of the frame, and a frame into one
// and two monitors' images (bench_window.cpp). With repetitions the median
// is used.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, so that a log or a pipe gets plain text.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration)
                samples_[name].push_back(run.GetAdjustedCPUTime());
            else if (run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE* out = stdout;
        const double clear = value("null/whole_frame");
        std::fprintf(out, "\nCPU time per call in microseconds; ratio = draw_frame / "
                          "(arithmetic + stores), target at most 1.30;\n"
                          "in frame = whole_frame less the same frame of an effect that "
                          "draws nothing (%s);\n"
                          "run_demo = a whole run of the shell on the offscreen platform, per frame\n\n",
                     cell(clear).c_str());
        std::fprintf(out, "| effect | draw_frame | arithmetic | stores | ratio | whole_frame | "
                          "in frame | run_demo | setup |\n");
        std::fprintf(out, "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const DemoEntry& demo : DEMOS) {
            const std::string n = demo.effect;
            const double draw = value(n + "/draw_frame");
            const double arith = value(n + "/arithmetic");
            const double stores = value(n + "/stores");
            std::fprintf(out, "| %s | %s | %s | %s | ", demo.effect, cell(draw).c_str(),
                         cell(arith).c_str(), cell(stores).c_str());
            if (draw > 0 && arith > 0 && stores > 0) {
                const double ratio = draw / (arith + stores);
                std::fprintf(out, "%.2f%s", ratio, ratio <= 1.3 ? "" : " (over 1.30)");
            } else {
                std::fprintf(out, "-");
            }
            const double whole = value(n + "/whole_frame");
            std::fprintf(out, " | %s | %s | %s | %s |\n", cell(whole).c_str(),
                         whole > 0 && clear > 0 ? difference(whole, clear).c_str() : "-",
                         cell(value(n + "/run_demo") / RUN_FRAMES).c_str(),
                         cell(value(n + "/setup")).c_str());
        }
        std::fprintf(out, "\nThe renderer's digest of frame 600, CPU microseconds per frame; ratio = "
                          "pixel_digest / one read of the frame, target at most 1.50\n\n");
        std::fprintf(out, "| effect | read | pixel_digest | ratio | bytewise |\n");
        std::fprintf(out, "|---|---:|---:|---:|---:|\n");
        for (const DemoEntry& demo : DEMOS) {
            const std::string n = std::string("digest/") + demo.effect;
            const double read = value(n + "/read");
            const double digest = value(n + "/skipping");
            std::fprintf(out, "| %s | %s | %s | ", demo.effect, cell(read).c_str(),
                         cell(digest).c_str());
            if (read > 0 && digest > 0) {
                const double ratio = digest / read;
                std::fprintf(out, "%.2f%s", ratio, ratio <= 1.5 ? "" : " (over 1.50)");
            } else {
                std::fprintf(out, "-");
            }
            std::fprintf(out, " | %s |\n", cell(value(n + "/bytewise")).c_str());
        }
        print_window_table(out, [this](const std::string& name) { return value(name); });
        std::fflush(out);
    }

private:
    // The median of the benchmark's runs, or 0 if it was filtered out.
    double value(const std::string& name) const {
        const auto m = medians_.find(name);
        if (m != medians_.end()) return m->second;
        const auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty()) return 0;
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    static std::string cell(double us) {
        if (us <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", us);
        return text;
    }

    static std::string difference(double a, double b) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", a - b);
        return text;
    }

    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    record_crosses();
    prepare_window_benchmarks();
    register_benchmarks();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
