// Golden frames: fixed frames of each demo, rendered offscreen from a fixed
// seed through the same code as lumidrift_render, must match what was
// committed, pixel for pixel.
//
// Each golden frame is committed twice: as its FNV-1a 64 digest in the table
// below (the quick check) and as a picture in frames/ (8-bit grey PNG, which
// holds a grey frame exactly), against which a frame whose digest differs is
// compared pixel by pixel to name the first pixel that changed. The frame as
// rendered is then left in the build tree beside the test for a look.
//
// The committed pixels are not just today's output: the Independent* cases
// work out a handful of stars of three of these frames straight from the
// effects' rules, with none of the effect code, and find them in the render.
//
// When a change to the output is intended, remake both records with
// tests/golden/remake-frames BUILD_DIR and paste the digest lines it prints
// into GOLDEN_FRAMES.
#include "picture.h"
#include "platform_null.h"
#include "render.h"
#include "sprite.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// A calendar second, as the demos seed with.
constexpr unsigned GOLDEN_SEED = 1700000000;

struct GoldenFrame {
    const char* demo;
    std::uint32_t frame;
    std::uint64_t digest;
};

// frame 1: the first; 197: angle entry 0, the cube and cloud unturned;
// transform 500/501: the last frame on scatter and the first towards helix;
// 2000: settled on sheet, the one shape drawn from the seed; 4001: back
// towards scatter after the eighth shape; rotate 256/257: the first
// stars that started at the far depth are reborn; 600: well into the field.
const GoldenFrame GOLDEN_FRAMES[] = {
    {"transform_demo", 1, 0x9811e27f19bf9e7aull},
    {"transform_demo", 197, 0xc4087b9a32851f74ull},
    {"transform_demo", 500, 0x5234b47f7248515bull},
    {"transform_demo", 501, 0x8cd1bd8bb0e16938ull},
    {"transform_demo", 2000, 0x0e8672e7a002a270ull},
    {"transform_demo", 4001, 0x8cc011e4d93cc8c7ull},
    {"rotate_demo", 1, 0x3f221dc5c4318e50ull},
    {"rotate_demo", 256, 0xdbd6a51e428eb80cull},
    {"rotate_demo", 257, 0xcac9b37e1dbd6491ull},
    {"rotate_demo", 600, 0x16d35b4bd721501dull},
    {"space_demo", 1, 0x0ccd94bc3ad89056ull},
    {"space_demo", 197, 0x61d65ff81d6bc752ull},
};

constexpr int W = SCREEN_W;
constexpr int H = SCREEN_H;

using Pixels = std::vector<std::uint32_t>;  // W x H words, row after row

std::string golden_picture_path(const char* demo, std::uint32_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%06u.png", demo, static_cast<unsigned>(frame));
    return std::string(LUMIDRIFT_GOLDEN_FRAMES) + "/" + name;
}

// ---- rendering ------------------------------------------------------------------

struct Capture {
    const char* demo;
    std::map<std::uint32_t, Pixels>* frames;
};

bool capture_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    Capture& capture = *static_cast<Capture*>(context);
    bool wanted = false;
    for (const GoldenFrame& g : GOLDEN_FRAMES)
        wanted = wanted || (std::strcmp(g.demo, capture.demo) == 0 && g.frame == frame);
    if (!wanted) return true;
    Pixels& pixels = (*capture.frames)[frame];
    pixels.resize(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * W], frame_row(screen, y), W * 4u);
    return true;
}

// The golden frames of one demo, rendered once per test program.
const std::map<std::uint32_t, Pixels>& rendered(const char* demo_name) {
    static std::map<std::string, std::map<std::uint32_t, Pixels>> cache;
    auto found = cache.find(demo_name);
    if (found != cache.end()) return found->second;
    std::map<std::uint32_t, Pixels>& frames = cache[demo_name];
    const DemoEntry* demo = find_render_demo(demo_name);
    std::uint32_t last = 0;
    for (const GoldenFrame& g : GOLDEN_FRAMES)
        if (std::strcmp(g.demo, demo_name) == 0 && g.frame > last) last = g.frame;
    if (!demo) {
        ADD_FAILURE() << "cannot render " << demo_name;
    } else {
        Capture capture = {demo->name, &frames};
        EXPECT_TRUE(
            run_offscreen(*demo->hooks, GOLDEN_SEED, last, capture_frame, &capture));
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

bool read_golden_picture(const char* demo, std::uint32_t frame, Pixels& pixels,
                         std::string& error) {
    pixels.assign(static_cast<std::size_t>(W) * H, 0);
    int w = 0, h = 0;
    char message[PICTURE_ERROR_SIZE];
    if (!read_png_frame(golden_picture_path(demo, frame).c_str(), pixels.data(), pixels.size(), w,
                        h, message, sizeof message)) {
        error = message;
        return false;
    }
    if (w != W || h != H) {
        error = "golden picture is " + std::to_string(w) + " x " + std::to_string(h);
        return false;
    }
    return true;
}

// Leaves the frame as rendered in the build tree and says where.
std::string keep_for_inspection(const char* demo, std::uint32_t frame, const Pixels& pixels) {
    mkdir(LUMIDRIFT_GOLDEN_OUT, 0777);
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(
        const_cast<std::uint32_t*>(pixels.data()), W, H, 32, W * 4, 0x00FF0000u, 0x0000FF00u,
        0x000000FFu, 0);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%06u.png", demo, static_cast<unsigned>(frame));
    char error[PICTURE_ERROR_SIZE];
    const bool kept =
        surface && write_png_frame(surface, LUMIDRIFT_GOLDEN_OUT, name, error, sizeof error);
    SDL_FreeSurface(surface);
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

class GoldenFrames : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenFrames, match_committed_frames) {
    const char* demo = GetParam();
    for (const GoldenFrame& g : GOLDEN_FRAMES) {
        if (std::strcmp(g.demo, demo) != 0) continue;
        const Pixels& actual = rendered_frame(demo, g.frame);
        ASSERT_EQ(actual.size(), static_cast<std::size_t>(W) * H) << demo << " frame " << g.frame;
        const std::uint64_t digest = pixel_digest(actual.data(), W, H);
        if (digest == g.digest) continue;

        std::string where = keep_for_inspection(demo, g.frame, actual);
        Pixels expected;
        std::string error;
        if (!read_golden_picture(demo, g.frame, expected, error)) {
            ADD_FAILURE() << demo << " frame " << g.frame << ": digest " << hex(digest)
                          << ", golden " << hex(g.digest) << "; " << error
                          << "; rendered frame: " << where;
            continue;
        }
        const Difference d = first_difference(actual, expected);
        if (d.found)
            ADD_FAILURE() << demo << " frame " << g.frame << " differs from its golden frame: "
                          << "first at pixel (" << d.x << ", " << d.y << "), "
                          << hex32(d.actual) << " where the golden frame has "
                          << hex32(d.expected) << "; digest " << hex(digest) << ", golden "
                          << hex(g.digest) << "; rendered frame: " << where;
        else
            ADD_FAILURE() << demo << " frame " << g.frame << ": digest " << hex(digest)
                          << " is not the table's " << hex(g.digest)
                          << ", yet the golden picture matches: the table needs remaking";
    }
}

INSTANTIATE_TEST_SUITE_P(golden, GoldenFrames,
                         ::testing::Values("transform_demo", "rotate_demo", "space_demo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The two committed records of each frame must agree, or a failure would be
// located against the wrong picture.
TEST(GoldenRecords, pictures_match_digest_table) {
    for (const GoldenFrame& g : GOLDEN_FRAMES) {
        Pixels expected;
        std::string error;
        ASSERT_TRUE(read_golden_picture(g.demo, g.frame, expected, error)) << error;
        EXPECT_EQ(hex(pixel_digest(expected.data(), W, H)), hex(g.digest))
            << g.demo << " frame " << g.frame;
    }
}

// The comparison names exactly the pixel that changed, even a change in the
// alpha byte that no picture shows.
TEST(GoldenRecords, first_difference_names_the_changed_pixel) {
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
TEST(Independent, space_demo_frame_197_unturned_cube) {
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
TEST(Independent, transform_demo_frame_197_unturned_scatter) {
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
TEST(Independent, rotate_demo_frame_1_first_step) {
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
