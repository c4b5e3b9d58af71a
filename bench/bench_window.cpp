// SPDX-License-Identifier: Zlib
// Benchmarks of a frame's way into a window's images through the
// picture-in-a-window room (window/): every other frame of rotate_demo from
// frame 500 to 530 from a fixed seed, as a window gets them (the run shows a
// frame every 8 ms, a window takes one every 16), drawn into the black
// picture one after another and scaled, filling, into the images of one or
// two monitors of a size:
//   window/picture                the frame's stores and the pass that
//                                 finds its lit pixels and leaves the
//                                 picture black (drop_picture): the floor
//   window/<W>x<H>/one            one monitor's image, one record
//   window/<W>x<H>/two            two images, one pass, two records: what
//                                 monitors of different sizes cost (two of
//                                 one size share one image on Windows)
//   window/<W>x<H>/two_relaid     two monitors as the Windows screensaver
//                                 once did it: for each, a copy of the
//                                 picture, its layout begun again and its
//                                 image blackened, then scaled
// Each frame then writes only the blocks lit in it or in the frame before,
// as the savers' frames do. The summary sets two monitors against one.
#include "bench_window.h"

#include "demo_list.h"
#include "platform_offscreen.h"
#include "window_image.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned WINDOW_SEED = 20240601;
constexpr Uint32 FIRST_FRAME = 500;
constexpr int FRAME_COUNT = 16;
constexpr Uint32 FRAME_STEP = 2;

// A frame as its lit pixels: where (x + y * 800) and what word.
struct LitPixel {
    std::uint32_t at, word;
};
std::vector<LitPixel> frames[FRAME_COUNT];

bool keep_frames(Uint32 frame, const SDL_Surface* screen, void*) {
    if (frame < FIRST_FRAME || (frame - FIRST_FRAME) % FRAME_STEP != 0) return true;
    const auto* words = static_cast<const std::uint32_t*>(screen->pixels);
    std::vector<LitPixel>& lit = frames[(frame - FIRST_FRAME) / FRAME_STEP];
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(PICTURE_PIXELS); ++i)
        if (words[i] & 0xFFFFFFu) lit.push_back({i, words[i]});
    return frame < FIRST_FRAME + (FRAME_COUNT - 1) * FRAME_STEP;
}

void record_frames() {
    const DemoEntry* rotate = find_demo("rotate_demo");
    if (rotate && frames[0].empty()) run_offscreen(*rotate->hooks, WINDOW_SEED, 0xFFFFFFFFu, keep_frames, nullptr);
}

// The picture the frames are drawn into, black between frames as the
// scaling leaves it, and one record per monitor.
std::uint32_t picture[PICTURE_PIXELS];
std::uint32_t picture_copy[PICTURE_PIXELS];
WindowImage records[2];

// Draws the next of the recorded frames into the black picture.
void draw_next(int& next) {
    for (const LitPixel& p : frames[next]) picture[p.at] = p.word;
    next = (next + 1) % FRAME_COUNT;
}

struct Screen {
    int w, h;
};

// Each monitor's image, black, its record's layout begun for a filling
// picture.
std::vector<std::vector<std::uint32_t>> begin_monitors(const Screen& s, int count) {
    const Layout l = layout_for(s.w, s.h, PICTURE_FILL);
    std::vector<std::vector<std::uint32_t>> images(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        images[i].assign(static_cast<std::size_t>(l.image_w) * static_cast<std::size_t>(l.image_h), 0u);
        begin_layout(records[i], l, {reinterpret_cast<char*>(images[i].data()), l.image_w, l.image_h, l.image_w * 4},
                     picture_format(), false);
    }
    return images;
}

void bm_picture(benchmark::State& state) {
    if (frames[0].empty()) return state.SkipWithError("no frames of rotate_demo");
    int next = 0;
    for (auto _ : state) {
        draw_next(next);
        drop_picture(picture, SCREEN_W * 4);
        benchmark::ClobberMemory();
    }
}

void bm_monitors(benchmark::State& state, Screen s, int count) {
    if (frames[0].empty()) return state.SkipWithError("no frames of rotate_demo");
    const auto images = begin_monitors(s, count);
    WindowImage* const list[] = {&records[0], &records[1]};
    int next = 0;
    for (auto _ : state) {
        draw_next(next);
        scale_picture(picture, SCREEN_W * 4, list, count);
        benchmark::ClobberMemory();
    }
}

void bm_two_relaid(benchmark::State& state, Screen s) {
    if (frames[0].empty()) return state.SkipWithError("no frames of rotate_demo");
    const auto images = begin_monitors(s, 2);
    int next = 0;
    for (auto _ : state) {
        draw_next(next);
        for (int i = 0; i < 2; ++i) {
            const bool last = i == 1;
            if (!last) std::memcpy(picture_copy, picture, sizeof picture);
            WindowImage& r = records[i];
            begin_layout(r, r.layout, r.memory, r.format, true);
            scale_picture(last ? picture : picture_copy, SCREEN_W * 4, r);
        }
        benchmark::ClobberMemory();
    }
}

const Screen SCREENS[] = {{1920, 1080}, {3840, 2160}};

std::string screen_name(const Screen& s) { return "window/" + std::to_string(s.w) + "x" + std::to_string(s.h); }

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("window/picture", bm_picture)->Unit(benchmark::kMicrosecond);
    for (const Screen& s : SCREENS) {
        const std::string name = screen_name(s);
        benchmark::RegisterBenchmark((name + "/one").c_str(), bm_monitors, s, 1)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/two").c_str(), bm_monitors, s, 2)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/two_relaid").c_str(), bm_two_relaid, s)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

std::string cell(double us) {
    if (us <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", us);
    return text;
}

std::string ratio(double a, double b) {
    if (a <= 0 || b <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", a / b);
    return text;
}

}  // namespace

void prepare_window_benchmarks() { record_frames(); }

void print_window_table(std::FILE* out, const std::function<double(const std::string&)>& value) {
    std::fprintf(out, "\nA frame of rotate_demo into monitors' images (window/), filling, CPU microseconds per "
                      "frame;\ntwo / one target at most 1.30; relaid = each monitor's layout begun again and its "
                      "image\nblackened each frame, after a copy of the picture; the picture alone: %s\n\n",
                 cell(value("window/picture")).c_str());
    std::fprintf(out, "| monitor | one | two | two / one | two relaid | relaid / one |\n");
    std::fprintf(out, "|---|---:|---:|---:|---:|---:|\n");
    for (const Screen& s : SCREENS) {
        const std::string n = screen_name(s);
        const double one = value(n + "/one"), two = value(n + "/two"), relaid = value(n + "/two_relaid");
        std::fprintf(out, "| %d × %d | %s | %s | %s | %s | %s |\n", s.w, s.h, cell(one).c_str(), cell(two).c_str(),
                     ratio(two, one).c_str(), cell(relaid).c_str(), ratio(relaid, one).c_str());
    }
}
