// SPDX-License-Identifier: Zlib
// Golden frames: fixed frames of each demo, rendered offscreen from a fixed
// seed through the same code as lumidrift_render, must match the pictures
// committed in frames/, pixel for pixel.
//
// Those pictures are the one record of the golden frames: 8-bit grey PNGs,
// which hold a grey frame exactly, named as the renderer names its files
// (DEMO-NNNNNN.png), so the files there say which frames are golden. A frame
// that differs is named by its first changed pixel, and the frame as
// rendered is left in the build tree beside the test for a look.
//
// The committed pixels are not just today's output: the Independent* cases
// work out a handful of stars of three of these frames straight from the
// effects' rules, with none of the effect code, and find them in the render.
//
// When a change to the output is intended, tests/golden/remake-frames
// BUILD_DIR renders the same frames into frames/ again; to add a golden
// frame, render it into frames/ with GOLDEN_SEED.
#include "args.h"
#include "picture.h"
#include "platform_offscreen.h"
#include "read_png.h"
#include "render.h"
#include "sprite.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Test names and messages show a demo by its name.
void PrintTo(const DemoEntry& demo, std::ostream* out) { *out << demo.name; }

namespace {

constexpr int W = SCREEN_W;
constexpr int H = SCREEN_H;

using Pixels = std::vector<std::uint32_t>;  // W x H words, row after row

std::string frame_name(const std::string& demo, std::uint32_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%06u.png", demo.c_str(), static_cast<unsigned>(frame));
    return name;
}

// The golden frames of each demo, by the names in frames/.
const std::map<std::string, std::set<std::uint32_t>>& golden_frames() {
    static std::map<std::string, std::set<std::uint32_t>> frames;
    if (!frames.empty()) return frames;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIDRIFT_GOLDEN_FRAMES, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dash = name.rfind('-');
        const std::string demo = name.substr(0, dash);
        unsigned frame = 0;
        if (dash != std::string::npos && find_demo(demo.c_str()) &&
            std::sscanf(name.c_str() + dash, "-%6u.png", &frame) == 1 &&
            name == frame_name(demo, frame))
            frames[demo].insert(frame);
        else
            ADD_FAILURE() << "frames/" << name << " is not named DEMO-NNNNNN.png after a demo";
    }
    EXPECT_FALSE(error) << LUMIDRIFT_GOLDEN_FRAMES << ": " << error.message();
    return frames;
}

// ---- rendering ------------------------------------------------------------------

struct Capture {
    const std::set<std::uint32_t>* wanted;
    std::map<std::uint32_t, Pixels>* frames;
};

bool capture_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    Capture& capture = *static_cast<Capture*>(context);
    if (!capture.wanted->count(frame)) return true;
    Pixels& pixels = (*capture.frames)[frame];
    const auto* words = static_cast<const std::uint32_t*>(screen->pixels);
    pixels.assign(words, words + W * H);
    return true;
}

// The golden frames of one demo, rendered once per test program.
const std::map<std::uint32_t, Pixels>& rendered(const std::string& demo_name) {
    static std::map<std::string, std::map<std::uint32_t, Pixels>> cache;
    auto found = cache.find(demo_name);
    if (found != cache.end()) return found->second;
    std::map<std::uint32_t, Pixels>& frames = cache[demo_name];
    static const std::set<std::uint32_t> none;
    const auto listed = golden_frames().find(demo_name);
    const std::set<std::uint32_t>& wanted = listed == golden_frames().end() ? none : listed->second;
    const DemoEntry* demo = find_demo(demo_name.c_str());
    if (!demo) {
        ADD_FAILURE() << "cannot render " << demo_name;
    } else if (!wanted.empty()) {
        Capture capture = {&wanted, &frames};
        EXPECT_TRUE(run_offscreen(*demo->hooks, GOLDEN_SEED, *wanted.rbegin(), capture_frame,
                                  &capture));
    }
    return frames;
}

const Pixels& rendered_frame(const char* demo, std::uint32_t frame) {
    static const Pixels none;
    const auto& frames = rendered(demo);
    auto found = frames.find(frame);
    return found == frames.end() ? none : found->second;
}

// ---- comparing ----------------------------------------------------------------------

struct Difference {
    bool found;
    int x, y;
    std::uint32_t actual, expected;
};

Difference first_difference(const Pixels& actual, const Pixels& expected) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * W + x;
            if (actual[i] != expected[i]) return {true, x, y, actual[i], expected[i]};
        }
    return {false, 0, 0, 0, 0};
}

// Leaves the frame as rendered in the build tree and says where.
std::string keep_for_inspection(const std::string& name, const Pixels& pixels) {
    mkdir(LUMIDRIFT_GOLDEN_OUT, 0777);
    TestSurface copy(W, H);
    std::copy(pixels.begin(), pixels.end(), copy.memory.begin());
    PictureFolder folder = {-1, LUMIDRIFT_GOLDEN_OUT};
    const bool kept = copy.surface && open_output_folder(folder.path, folder.fd).empty() &&
                      write_png_frame(copy.surface, folder, name.c_str()).empty();
    if (folder.fd >= 0) close(folder.fd);
    return kept ? std::string(LUMIDRIFT_GOLDEN_OUT) + "/" + name : std::string("(not kept)");
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
    return text;
}

std::string hex32(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
    return text;
}

// ---- the golden frames ----------------------------------------------------------------

// frame 1: the first; 197: angle entry 0, the cube and cloud unturned;
// transform 500/501: the last frame on scatter and the first towards helix;
// 2000: settled on sheet, the one shape drawn from the seed; 4001: back
// towards scatter after the eighth shape; rotate 256/257: the first
// stars that started at the far depth are reborn; 600: well into the field.
class GoldenFrames : public ::testing::TestWithParam<DemoEntry> {};

TEST_P(GoldenFrames, MatchCommittedFrames) {
    const std::string demo = GetParam().name;
    const auto listed = golden_frames().find(demo);
    ASSERT_NE(listed, golden_frames().end()) << "no golden frame of " << demo;
    for (const std::uint32_t frame : listed->second) {
        const std::string name = frame_name(demo, frame);
        Picture golden;
        ASSERT_EQ(read_png(std::string(LUMIDRIFT_GOLDEN_FRAMES) + "/" + name, golden), "");
        ASSERT_TRUE(golden.w == W && golden.h == H) << name << " is not 800 x 600";
        const Pixels& actual = rendered_frame(demo.c_str(), frame);
        ASSERT_EQ(actual.size(), golden.words.size()) << demo << " frame " << frame;
        const Difference d = first_difference(actual, golden.words);
        if (d.found)
            ADD_FAILURE() << demo << " frame " << frame << " differs from its golden frame: "
                          << "first at pixel (" << d.x << ", " << d.y << "), "
                          << hex32(d.actual) << " where the golden frame has "
                          << hex32(d.expected) << "; digest "
                          << hex(pixel_digest(actual.data(), W, H)) << ", golden "
                          << hex(pixel_digest(golden.words.data(), W, H))
                          << "; rendered frame: " << keep_for_inspection(name, actual);
    }
}

INSTANTIATE_TEST_SUITE_P(golden, GoldenFrames, ::testing::ValuesIn(DEMOS),
                         [](const ::testing::TestParamInfo<DemoEntry>& info) {
                             return std::string(info.param.name);
                         });

// The comparison names exactly the pixel that changed, even a change in the
// alpha byte that no picture shows.
TEST(GoldenRecords, FirstDifferenceNamesTheChangedPixel) {
    const Pixels& frame = rendered_frame("space_demo", 1);
    ASSERT_FALSE(frame.empty());
    EXPECT_FALSE(first_difference(frame, frame).found);
    struct Case { int x, y; std::uint32_t flip; };
    const Case cases[] = {{0, 0, 0x000001u}, {799, 599, 0x010101u}, {123, 456, 0x01000000u}};
    for (const Case& c : cases) {
        Pixels changed = frame;
        changed[static_cast<std::size_t>(c.y) * W + c.x] ^= c.flip;
        const Difference d = first_difference(changed, frame);
        ASSERT_TRUE(d.found);
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.y, c.y);
        EXPECT_NE(pixel_digest(changed.data(), W, H), pixel_digest(frame.data(), W, H));
    }
}

// ---- stars worked out from the rules --------------------------------------------------

// One star's cross as the rules place it: the centre and the four arms, each
// a pixel column and row, and its grey.
struct Cross {
    int x[5];
    int y[5];
    int level;
};

constexpr std::uint32_t grey(int level) {
    return static_cast<std::uint32_t>(level) * 0x010101u;
}

int clamp_level(double value) {
    const int level = static_cast<int>(value);  // truncation toward zero
    return level < 0 ? 0 : level > 255 ? 255 : level;
}

// A cross at a float position: every arm is the position +-1, then each
// coordinate truncated on its own.
Cross float_cross(float sx, float sy, int level) {
    const double x = sx, y = sy;
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    return {{cx, static_cast<int>(x - 1), static_cast<int>(x + 1), cx, cx},
            {cy, cy, cy, static_cast<int>(y - 1), static_cast<int>(y + 1)},
            level};
}

Cross int_cross(int sx, int sy, int level) {
    return {{sx, sx - 1, sx + 1, sx, sx}, {sy, sy, sy, sy - 1, sy + 1}, level};
}

bool on_screen(const Cross& c) {
    for (int i = 0; i < 5; ++i)
        if (c.x[i] < 0 || c.x[i] >= W || c.y[i] < 0 || c.y[i] >= H) return false;
    return true;
}

bool touches(const Cross& a, const Cross& b) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (a.x[i] == b.x[j] && a.y[i] == b.y[j]) return true;
    return false;
}

// A star whose cross lies on the screen and that no later star draws over
// shows its own grey in all five pixels.
bool unobstructed(const std::vector<Cross>& stars, std::size_t k) {
    if (!on_screen(stars[k])) return false;
    for (std::size_t later = k + 1; later < stars.size(); ++later)
        if (touches(stars[k], stars[later])) return false;
    return true;
}

// Checks up to per_band unobstructed stars in each of the grey bands black,
// grey and white (where a frame has them), and that enough were found.
void expect_stars_in_frame(const std::vector<Cross>& stars, const Pixels& frame,
                           const char* what, int per_band, int at_least) {
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(W) * H) << what;
    int checked = 0;
    int in_band[3] = {0, 0, 0};
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const Cross& c = stars[k];
        const int band = c.level == 0 ? 0 : c.level == 255 ? 2 : 1;
        if (in_band[band] == per_band || !unobstructed(stars, k)) continue;
        ++in_band[band];
        ++checked;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(hex32(frame[static_cast<std::size_t>(c.y[i]) * W + c.x[i]]),
                      hex32(grey(c.level)))
                << what << ": star " << k << ", pixel (" << c.x[i] << ", " << c.y[i] << ")";
    }
    EXPECT_GE(checked, at_least) << what;
}

// space_demo frame 197 uses angle entry 0 (cosine 1, sine 0): the cube is
// unturned and star (x, y, z) lands at 400 + x / (z / 2 - 300) * 250,
// 300 + y / (z / 2 - 300) * 250 in grey z + 140, clamped.
TEST(Independent, SpaceDemoFrame197UnturnedCube) {
    std::srand(GOLDEN_SEED);
    std::vector<Cross> stars;
    for (int k = 0; k < STAR_COUNT; ++k) {
        const int x = std::rand() % 320 - 160;
        const int y = std::rand() % 320 - 160;
        const int z = std::rand() % 320 - 160;
        const double den = z * 0.5 - 300;
        const float sx = static_cast<float>(400 + static_cast<float>(x / den * 250));
        const float sy = static_cast<float>(300 + static_cast<float>(y / den * 250));
        stars.push_back(float_cross(sx, sy, clamp_level(z + 140.0)));
    }
    expect_stars_in_frame(stars, rendered_frame("space_demo", 197), "space_demo frame 197", 3, 6);
}

// transform_demo keeps its cloud on scatter for frames 1 to 500, and frame 197
// uses entry 0, so point i of scatter, carried into tumble space as
// (x / 500, y / 500, z + 500), lands at 400 + X / (Z / 2 - 300) * 300, ...
TEST(Independent, TransformDemoFrame197UnturnedScatter) {
    std::vector<Cross> stars;
    for (int i = 0; i < STAR_COUNT; ++i) {
        const double a = i / 31.4;
        const float x = static_cast<float>(std::sin(a) * 100 * 500);
        const float y = static_cast<float>(std::cos(x / 31.4) * 100 * 500);
        const float z = static_cast<float>(std::sin(y / 31.4) * 100 - 500);
        const double X = x / 500.0, Y = y / 500.0, Z = z + 500.0;
        const double den = Z * 0.5 - 300;
        const float sx = static_cast<float>(400 + static_cast<float>(X / den * 300));
        const float sy = static_cast<float>(300 + static_cast<float>(Y / den * 300));
        stars.push_back(float_cross(sx, sy, clamp_level(Z + 140)));
    }
    expect_stars_in_frame(stars, rendered_frame("transform_demo", 197), "transform_demo frame 197",
                          6, 5);
}

// rotate_demo frame 1: every star comes one step nearer, is turned by
// (256 - depth) * 0.00005 about the view axis from its polar angle, and lands
// at its position over its depth; a star that reaches depth 0 is reborn at
// once, drawing three more random numbers, in black at depth 256.
TEST(Independent, RotateDemoFrame1FirstStep) {
    struct Star { int x, y, depth; };
    std::srand(GOLDEN_SEED);
    std::vector<Star> field;
    auto spawn = [] {
        Star s;
        s.x = (std::rand() % 800 - 400) * 100;
        s.y = (std::rand() % 600 - 300) * 100;
        s.depth = std::rand() % 256 + 1;
        return s;
    };
    for (int k = 0; k < STAR_COUNT; ++k) field.push_back(spawn());
    std::vector<Cross> stars;
    int reborn = 0;
    for (Star& s : field) {
        if (--s.depth <= 0) {
            s = spawn();
            s.depth = 256;
            ++reborn;
        }
        float angle =
            static_cast<float>(std::atan2(static_cast<double>(s.x), static_cast<double>(s.y)));
        const double sum = static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y;
        const float r = static_cast<float>(std::sqrt(sum));
        angle = static_cast<float>(angle + (256 - s.depth) * 0.00005);
        s.x = static_cast<int>(std::sin(static_cast<double>(angle)) * r);
        s.y = static_cast<int>(std::cos(static_cast<double>(angle)) * r);
        stars.push_back(int_cross(s.x / s.depth + 400, s.y / s.depth + 300, 256 - s.depth));
    }
    expect_stars_in_frame(stars, rendered_frame("rotate_demo", 1), "rotate_demo frame 1", 4, 4);
    // The seed is one whose field has a star at depth 1 to be reborn at once.
    EXPECT_GE(reborn, 1);
}

}  // namespace
