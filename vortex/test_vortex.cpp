// SPDX-License-Identifier: Zlib
// The vortex star field, driven through its hooks on the offscreen 800x600
// 32-bit screen. Stars are set up by writing into the field directly; the
// screen is filled with a sentinel before each frame so that every pixel the
// frame wrote, and its grey, can be checked.
#include "platform_offscreen.h"
#include "support.h"
#include "vortex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int W = SCREEN_W;
constexpr int H = SCREEN_H;

Uint32 grey(int level) {
    const Uint32 g = static_cast<Uint32>(level);
    return g << 16 | g << 8 | g;
}

class VortexTest : public testing::Test {
protected:
    void SetUp() override { fill_surface(screen, SENTINEL); }
    SDL_Surface* const screen = offscreen_screen();
};

// Every pixel the frame wrote, each checked to be the grey given.
std::set<std::pair<int, int>> written_in(const SDL_Surface* screen, Uint32 grey) {
    const std::set<Px> written = words_other_than(screen, SENTINEL);
    for (const Px& p : written) EXPECT_EQ(surface_word(screen, p.first, p.second), grey) << p.first << "," << p.second;
    return written;
}

// ---- the rules, written out step by step ----------------------------------

struct RefStar {
    int x, y, depth;
    float angle;
};

RefStar ref_spawn() {
    RefStar s;
    const int a = std::rand();
    const int b = std::rand();
    const int c = std::rand();
    s.x = (a % W - W / 2) * 100;
    s.y = (b % H - H / 2) * 100;
    s.depth = c % 256 + 1;
    s.angle = 0.0f;
    return s;
}

// One frame step of one star; the cross goes into image (W x H words).
void ref_step(RefStar& s, std::vector<Uint32>& image) {
    s.depth = s.depth - 1;
    if (s.depth <= 0) {
        s = ref_spawn();
        s.depth = 256;
    }
    s.angle = static_cast<float>(std::atan2(static_cast<double>(s.x), static_cast<double>(s.y)));
    // each square is below 2^31 and their sum below 2^53: exact in double
    const double sum = static_cast<double>(s.x) * s.x + static_cast<double>(s.y) * s.y;
    const float r = static_cast<float>(std::sqrt(sum));
    s.angle = static_cast<float>(static_cast<double>(s.angle) + (256 - s.depth) * 0.00005);
    s.x = static_cast<int>(std::sin(static_cast<double>(s.angle)) * static_cast<double>(r));
    s.y = static_cast<int>(std::cos(static_cast<double>(s.angle)) * static_cast<double>(r));
    const int sx = s.x / s.depth + W / 2;
    const int sy = s.y / s.depth + H / 2;
    const int arms[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& arm : arms) {
        const long long px = static_cast<long long>(sx) + arm[0];
        const long long py = static_cast<long long>(sy) + arm[1];
        if (px >= 0 && px < W && py >= 0 && py < H) image[py * W + px] = grey(256 - s.depth);
    }
}

void expect_star(const VortexStar& got, const RefStar& want, int index) {
    EXPECT_EQ(got.x, want.x) << "star " << index;
    EXPECT_EQ(got.y, want.y) << "star " << index;
    EXPECT_EQ(got.depth, want.depth) << "star " << index;
    EXPECT_EQ(bits(got.angle), bits(want.angle)) << "star " << index << ": " << got.angle << " vs " << want.angle;
}

// A star far off to the right: never reborn, never drawn, for a few frames.
void park_all_stars() {
    for (int i = 0; i < STAR_COUNT; ++i) vortex_stars()[i] = {1000000000, 0, 256, 0.0f};
}

// ---- spawning --------------------------------------------------------------

TEST_F(VortexTest, SpawnAndPopulateTakeRandNumbersThreePerStarInArrayOrder) {
    const unsigned seed = 20240611;
    std::srand(seed);
    std::vector<int> numbers(3 * STAR_COUNT + 1);
    for (int& n : numbers) n = std::rand();

    std::srand(seed);
    VortexStar star = {1, 2, 3, 1.5f};
    spawn_vortex_star(star, screen);
    EXPECT_EQ(star.x, (numbers[0] % 800 - 400) * 100);
    EXPECT_EQ(star.y, (numbers[1] % 600 - 300) * 100);
    EXPECT_EQ(star.depth, numbers[2] % 256 + 1);
    EXPECT_EQ(bits(star.angle), 0u);
    EXPECT_EQ(std::rand(), numbers[3]);

    std::srand(seed);
    for (int i = 0; i < STAR_COUNT; ++i) vortex_stars()[i].angle = 2.0f;
    VORTEX_EFFECT.populate(screen);
    EXPECT_EQ(std::rand(), numbers[3 * STAR_COUNT]) << "populate takes exactly three numbers per star";
    for (int i = 0; i < STAR_COUNT; ++i) {
        const VortexStar& s = vortex_stars()[i];
        EXPECT_EQ(s.x, (numbers[3 * i] % 800 - 400) * 100) << "star " << i;
        EXPECT_EQ(s.y, (numbers[3 * i + 1] % 600 - 300) * 100) << "star " << i;
        EXPECT_EQ(s.depth, numbers[3 * i + 2] % 256 + 1) << "star " << i;
        EXPECT_EQ(bits(s.angle), 0u) << "star " << i;
        EXPECT_TRUE(s.x % 100 == 0 && s.x >= -40000 && s.x <= 39900) << "star " << i << " x " << s.x;
        EXPECT_TRUE(s.y % 100 == 0 && s.y >= -30000 && s.y <= 29900) << "star " << i << " y " << s.y;
        EXPECT_TRUE(s.depth >= 1 && s.depth <= 256) << "star " << i << " depth " << s.depth;
    }
}

// ---- single stars ------------------------------------------------------------

TEST_F(VortexTest, SingleStarMovesProjectsAndShadesByTheRules) {
    // the stored angle and the position of a star after one step with turn
    // (256 - depth) * 0.00005 from (x, y) at radius r
    struct After {
        int x, y;
        float angle;
    };
    auto turned = [](double x, double y, double r, int depth) {
        const float a0 = static_cast<float>(std::atan2(x, y));
        const float a = static_cast<float>(a0 + (256 - depth) * 0.00005);
        return After{static_cast<int>(std::sin(static_cast<double>(a)) * r),
                     static_cast<int>(std::cos(static_cast<double>(a)) * r), a};
    };
    const After corner_far = turned(-40000, -30000, 50000, 255);
    const After corner_near = turned(-40000, -30000, 50000, 99);

    struct Case {
        const char* name;
        VortexStar start;
        int x, y, depth;  // after the step
        float angle;
        int sx, sy, level;
    };
    // A start depth of 257 puts the star at depth 256, where it turns by nothing.
    const Case cases[] = {
        {"origin near", {0, 0, 2, 0.0f}, 0, 0, 1, static_cast<float>(255 * 0.00005), 400, 300, 255},
        {"origin", {0, 0, 150, 0.0f}, 0, 0, 149, static_cast<float>(107 * 0.00005), 400, 300, 107},
        {"origin far", {0, 0, 257, 0.0f}, 0, 0, 256, 0.0f, 400, 300, 0},
        // x arrives at -100 (creeping in from -101): -100 / 256 truncates to 0
        {"x -100", {-101, 0, 257, 0.0f}, -100, 0, 256, static_cast<float>(std::atan2(-1.0, 0.0)), 400, 300, 0},
        // -300 / 256 truncates to -1
        {"x -300", {-301, 0, 257, 0.0f}, -300, 0, 256, static_cast<float>(std::atan2(-1.0, 0.0)), 399, 300, 0},
        // x = sin(pi as float) * 301 is a tiny negative number, truncated to 0
        {"y -300", {0, -301, 257, 0.0f}, 0, -300, 256, static_cast<float>(std::atan2(0.0, -1.0)), 400, 299, 0},
        // radius 50000 exactly: x^2 + y^2 = 2.5e9 does not fit 32 bits
        {"corner far", {-40000, -30000, 256, 0.0f}, corner_far.x, corner_far.y, 255, corner_far.angle,
         corner_far.x / 255 + 400, corner_far.y / 255 + 300, 1},
        // as near as depth 99 the corner star is off the screen: nothing drawn
        {"corner near", {-40000, -30000, 100, 0.0f}, corner_near.x, corner_near.y, 99, corner_near.angle,
         corner_near.x / 99 + 400, corner_near.y / 99 + 300, 157},
    };
    ASSERT_LT(corner_near.x / 99 + 400, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        park_all_stars();
        vortex_stars()[0] = c.start;
        fill_surface(screen, SENTINEL);
        std::srand(99);
        const int next = std::rand();
        std::srand(99);
        VORTEX_EFFECT.draw_frame(screen);
        EXPECT_EQ(std::rand(), next) << "no star was reborn, no number taken";

        expect_star(vortex_stars()[0], RefStar{c.x, c.y, c.depth, c.angle}, 0);
        std::set<std::pair<int, int>> expected;
        for (const auto& p : {std::pair<int, int>{c.sx, c.sy}, {c.sx - 1, c.sy}, {c.sx + 1, c.sy},
                              {c.sx, c.sy - 1}, {c.sx, c.sy + 1}})
            if (p.first >= 0 && p.first < W && p.second >= 0 && p.second < H) expected.insert(p);
        EXPECT_EQ(written_in(screen, grey(c.level)), expected);
    }
}

TEST_F(VortexTest, StarsAtDepthOneAreRebornBlackInStarOrder) {
    park_all_stars();
    vortex_stars()[3] = {5000, -7000, 1, 0.25f};
    vortex_stars()[7] = {0, 0, 1, 0.0f};
    const unsigned seed = 4242;
    std::srand(seed);
    int numbers[7];
    for (int& n : numbers) n = std::rand();

    std::srand(seed);
    VORTEX_EFFECT.draw_frame(screen);
    EXPECT_EQ(std::rand(), numbers[6]) << "two rebirths take six numbers";

    std::set<std::pair<int, int>> expected;
    for (int k = 0; k < 2; ++k) {
        const int index = k == 0 ? 3 : 7;
        const int* n = numbers + 3 * k;
        const int x = (n[0] % 800 - 400) * 100;
        const int y = (n[1] % 600 - 300) * 100;
        // no turn at depth 256: the angle is the polar angle of the new position
        const float angle = static_cast<float>(std::atan2(static_cast<double>(x), static_cast<double>(y)));
        const double r = static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
        const RefStar want = {static_cast<int>(std::sin(static_cast<double>(angle)) * r),
                              static_cast<int>(std::cos(static_cast<double>(angle)) * r), 256, angle};
        expect_star(vortex_stars()[index], want, index);
        // at depth 256 the whole spawn area projects well inside the screen
        const int sx = want.x / 256 + 400;
        const int sy = want.y / 256 + 300;
        expected.insert({{sx, sy}, {sx - 1, sy}, {sx + 1, sy}, {sx, sy - 1}, {sx, sy + 1}});
    }
    EXPECT_EQ(written_in(screen, 0u), expected) << "reborn stars are drawn black";
}

TEST_F(VortexTest, LaterStarOverwritesAnEarlierCross) {
    struct Case {
        int first_depth, second_depth, level;
    };
    const Case cases[] = {{2, 100, 157}, {100, 2, 255}};
    for (const Case& c : cases) {
        park_all_stars();
        vortex_stars()[10] = {0, 0, c.first_depth, 0.0f};
        vortex_stars()[11] = {0, 0, c.second_depth, 0.0f};
        fill_surface(screen, SENTINEL);
        VORTEX_EFFECT.draw_frame(screen);
        for (const auto& p : {std::pair<int, int>{400, 300}, {399, 300}, {401, 300}, {400, 299}, {400, 301}})
            EXPECT_EQ(surface_word(screen, p.first, p.second), grey(c.level)) << p.first << "," << p.second;
    }
}

// ---- a whole field ------------------------------------------------------------

TEST_F(VortexTest, WholeFieldFollowsTheRulesFrameAfterFrame) {
    std::srand(777);
    VORTEX_EFFECT.populate(screen);
    VortexStar* stars = vortex_stars();
    stars[0].depth = 1;
    stars[1].depth = 1;
    stars[STAR_COUNT - 1].depth = 1;
    stars[10] = {0, 0, 2, 0.0f};
    stars[11] = {0, 0, 100, 0.0f};
    stars[12] = {-40000, -30000, 50, 0.0f};
    stars[13] = {39900, 29900, 3, 0.0f};

    std::vector<RefStar> ref(STAR_COUNT);
    for (int i = 0; i < STAR_COUNT; ++i) ref[i] = {stars[i].x, stars[i].y, stars[i].depth, stars[i].angle};

    // 300 frames: every star is reborn at least once
    std::vector<Uint32> image(static_cast<std::size_t>(W) * H);
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        fill_surface(screen, SENTINEL);
        std::srand(1000 + frame);
        VORTEX_EFFECT.draw_frame(screen);

        std::fill(image.begin(), image.end(), SENTINEL);
        std::srand(1000 + frame);
        for (RefStar& s : ref) ref_step(s, image);

        int bad_stars = 0;
        for (int i = 0; i < STAR_COUNT; ++i) {
            const VortexStar& g = stars[i];
            const RefStar& w = ref[i];
            if (g.x != w.x || g.y != w.y || g.depth != w.depth || bits(g.angle) != bits(w.angle)) {
                if (bad_stars++ == 0) expect_star(g, w, i);
            }
        }
        ASSERT_EQ(bad_stars, 0);
        int bad_pixels = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (surface_word(screen, x, y) != image[y * W + x] && bad_pixels++ == 0)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << surface_word(screen, x, y)
                                  << " vs " << image[y * W + x];
        ASSERT_EQ(bad_pixels, 0);
    }
}

}  // namespace
