// SPDX-License-Identifier: Zlib
// Tests of transform_demo's shape library and morph sequencer.
//
// The shapes are checked at points worked out by hand from their rules, and
// by their landmarks and ranges; the sequencer is driven through MORPH_EFFECT
// on the offscreen 800 x 600 32-bit screen, and every coordinate of every
// frame is checked against the approach rule.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "morph.h"
#include "platform_offscreen.h"
#include "shapes.h"
#include "sprite.h"
#include "support.h"
#include "tumble.h"

namespace {

constexpr unsigned SEED = 1234567;

bool same(const Vec3f& a, const Vec3f& b) {
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

// The first of STAR_COUNT points at which two arrays differ in any bit, or -1.
int first_difference(const Vec3f* a, const Vec3f* b) {
    for (int p = 0; p < STAR_COUNT; ++p)
        if (!same(a[p], b[p])) return p;
    return -1;
}

int first_difference(const Shape& a, const Shape& b) {
    return first_difference(a.points, b.points);
}

float to_float(double v) { return static_cast<float>(v); }

std::vector<int> rand_sequence(unsigned seed, int count) {
    std::srand(seed);
    std::vector<int> r(static_cast<std::size_t>(count));
    for (int& v : r) v = std::rand();
    return r;
}

std::unique_ptr<ShapeLibrary> built_library(unsigned seed) {
    auto lib = std::make_unique<ShapeLibrary>();
    std::srand(seed);
    build_shapes(*lib);
    return lib;
}

struct NamedShape {
    const char* name;
    Shape ShapeLibrary::*member;
};

// Cycle order.
const NamedShape SHAPES[SHAPE_COUNT_MAX] = {
    {"scatter", &ShapeLibrary::scatter},
    {"helix", &ShapeLibrary::helix},
    {"cone", &ShapeLibrary::cone},
    {"sheet", &ShapeLibrary::sheet},
    {"spiral_cone", &ShapeLibrary::spiral_cone},
    {"tube", &ShapeLibrary::tube},
    {"lattice", &ShapeLibrary::lattice},
    {"globe", &ShapeLibrary::globe},
};

// ---- build_shapes ------------------------------------------------------------

TEST(ShapeLibrary, CycleHoldsTheEightShapesInOrderThenTheEndMarker) {
    const auto lib = built_library(SEED);
    for (int i = 0; i < SHAPE_COUNT_MAX; ++i)
        EXPECT_EQ(lib->cycle.shapes[i], &(lib.get()->*SHAPES[i].member)) << SHAPES[i].name;
    EXPECT_EQ(lib->cycle.shapes[SHAPE_COUNT_MAX], nullptr);
}

// Points worked out by hand from the shape rules, apart from this code: in
// double precision in Python, products left to right, each stored coordinate
// rounded to float once (the whole-number ones exact), a = p / 31.4 and the
// ring angle the integer k = p % 50 in radians, ring j = p / 50. Python's sin
// and cos are the C library's; the same sums with sin and cos worked to 200
// bits and rounded to double give the same floats at every point listed.
struct WorkedPoint {
    Shape ShapeLibrary::*shape;
    int p;
    Vec3f want;
};

const WorkedPoint WORKED_POINTS[] = {
    // scatter: x = sin(a) 100 500, y = cos(x / 31.4) 100 500 and
    // z = sin(y / 31.4) 100 - 500, each from the float stored before it.
    // Point 226 shows the first link: from the unrounded x, y would be
    // -963.70557 (3 units off) and z -433.71143; point 605 the second: from
    // the unrounded y, z would be -488.4459.
    {&ShapeLibrary::scatter, 1, {1592.0875f, 45281.32f, -508.91183f}},
    {&ShapeLibrary::scatter, 226, {39605.766f, -966.6883f, -441.1118f}},
    {&ShapeLibrary::scatter, 605, {20294.846f, 33543.277f, -488.45203f}},
    {&ShapeLibrary::scatter, 799, {15401.356f, 46041.266f, -425.44067f}},
    // helix: x = (p / 4) 500 - 50000, y = cos(a) 40 500, z = sin(a) 40 - 500.
    {&ShapeLibrary::helix, 1, {-50000.0f, 19989.86f, -498.72632f}},
    {&ShapeLibrary::helix, 123, {-35000.0f, -14279.954f, -528.0059f}},
    {&ShapeLibrary::helix, 799, {49500.0f, 19027.55f, -487.67892f}},
    // cone: b = 5 j, x = cos(k) b 500, y = sin(k) b 500, z = 4 b - 660.
    {&ShapeLibrary::cone, 51, {1350.7557f, 2103.6775f, -640.0f}},
    {&ShapeLibrary::cone, 437, {15308.281f, -12870.763f, -500.0f}},
    {&ShapeLibrary::cone, 799, {11272.221f, -35765.723f, -360.0f}},
    // sheet, after srand(SEED): x = (r1 % 320) 500 - 80000, y = 500,
    // z = r2 % 320 - 660, with r1, r2 the C library's rand numbers 2p and
    // 2p + 1, worked from its additive feedback rule (point 0: 1595124304 and
    // 1356573642, remainders 144 and 202).
    {&ShapeLibrary::sheet, 0, {-8000.0f, 500.0f, -458.0f}},
    {&ShapeLibrary::sheet, 1, {-40500.0f, 500.0f, -630.0f}},
    {&ShapeLibrary::sheet, 799, {76000.0f, 500.0f, -497.0f}},
    // spiral_cone: q = p / 5, x = sin(a) q 500, y = q 500, z = cos(a) q - 500.
    {&ShapeLibrary::spiral_cone, 5, {79.2818f, 500.0f, -499.01266f}},
    {&ShapeLibrary::spiral_cone, 123, {-8401.776f, 12000.0f, -517.1359f}},
    {&ShapeLibrary::spiral_cone, 799, {24488.158f, 79500.0f, -348.73096f}},
    // tube: x = cos(k) 70 500, y = sin(k) 70 500, z = 20 j - 660.
    {&ShapeLibrary::tube, 1, {18910.58f, 29451.484f, -660.0f}},
    {&ShapeLibrary::tube, 437, {26789.492f, -22523.834f, -500.0f}},
    {&ShapeLibrary::tube, 799, {10520.739f, -33381.344f, -360.0f}},
    // lattice: p = 100 layer + 10 row + col, x = 12500 col - 50000,
    // y = 12500 row - 50000, z = 30 layer - 580.
    {&ShapeLibrary::lattice, 0, {-50000.0f, -50000.0f, -580.0f}},
    {&ShapeLibrary::lattice, 123, {-12500.0f, -25000.0f, -550.0f}},
    {&ShapeLibrary::lattice, 456, {25000.0f, 12500.0f, -460.0f}},
    // globe: rho = sin(j / 5.095541401273885) 100 kept in double,
    // x = cos(k) rho 500, y = sin(k) rho 500, z = 16 j - 628. Point 51 shows
    // the double: with rho rounded to float, y would be 8204.035.
    {&ShapeLibrary::globe, 51, {5267.75f, 8204.034f, -612.0f}},
    {&ShapeLibrary::globe, 437, {38270.69f, -32176.896f, -500.0f}},
    {&ShapeLibrary::globe, 799, {2954.1414f, -9373.22f, -388.0f}},
};

const char* shape_name(Shape ShapeLibrary::*member) {
    for (const NamedShape& s : SHAPES)
        if (s.member == member) return s.name;
    return "?";
}

// Each worked point bit for bit, and the cloud a copy of scatter. (Dividing
// by the angle table's 31.400000000000002 instead of 31.4 changes no stored
// point, so that slip has no mark to look for.)
TEST(ShapeLibrary, PointsWorkedByHand) {
    const auto lib = built_library(SEED);
    for (const WorkedPoint& w : WORKED_POINTS) {
        const Vec3f& got = (lib.get()->*w.shape).points[w.p];
        EXPECT_TRUE(same(got, w.want)) << shape_name(w.shape) << " point " << w.p << ": ("
                                       << got.x << ", " << got.y << ", " << got.z << ")";
    }
    EXPECT_EQ(first_difference(lib->cloud, lib->scatter.points), -1) << "cloud";
}

TEST(ShapeLibrary, LandmarkPoints) {
    const auto lib = built_library(SEED);
    EXPECT_TRUE(same(lib->helix.points[0], {-50000.0f, 20000.0f, -500.0f}));
    EXPECT_TRUE(same(lib->lattice.points[799], {62500.0f, 62500.0f, -370.0f}));
    for (int m = 0; m < STAR_COUNT / 4; ++m)
        for (int p = 4 * m; p < 4 * m + 4; ++p)
            ASSERT_EQ(lib->helix.points[p].x, 500.0f * m - 50000.0f) << "helix point " << p;
    for (int m = 0; m < STAR_COUNT / 5; ++m)
        for (int p = 5 * m; p < 5 * m + 5; ++p)
            ASSERT_EQ(lib->spiral_cone.points[p].y, 500.0f * m) << "spiral_cone point " << p;
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(lib->spiral_cone.points[p].x, 0.0f) << p;
        EXPECT_EQ(lib->spiral_cone.points[p].z, -500.0f) << p;
    }
    // Ring 0 of cone and globe is one place holding 50 stars (a zero of
    // either sign counts).
    for (int p = 0; p < 50; ++p) {
        EXPECT_EQ(lib->cone.points[p].x, 0.0f) << p;
        EXPECT_EQ(lib->cone.points[p].y, 0.0f) << p;
        EXPECT_EQ(lib->cone.points[p].z, -660.0f) << p;
        EXPECT_EQ(lib->globe.points[p].x, 0.0f) << p;
        EXPECT_EQ(lib->globe.points[p].y, 0.0f) << p;
        EXPECT_EQ(lib->globe.points[p].z, -628.0f) << p;
    }
}

TEST(ShapeLibrary, SheetTakes1600RandomNumbersAndStaysOnItsSquare) {
    for (const unsigned seed : {1u, SEED, 4000000000u}) {
        SCOPED_TRACE(seed);
        const std::vector<int> r = rand_sequence(seed, 2 * STAR_COUNT + 1);
        const auto lib = built_library(seed);
        EXPECT_EQ(std::rand(), r.back()) << "build_shapes must call rand exactly 1600 times";

        for (const Vec3f& v : lib->sheet.points) {
            ASSERT_EQ(bits(v.y), bits(500.0f));
            ASSERT_EQ(std::fmod(v.x, 500.0f), 0.0f) << v.x;
            ASSERT_GE(v.x, -80000.0f);
            ASSERT_LE(v.x, 79500.0f);
            ASSERT_EQ(v.z, std::trunc(v.z));
            ASSERT_GE(v.z, -660.0f);
            ASSERT_LE(v.z, -341.0f);
        }
    }
}

TEST(ShapeLibrary, OnlySheetDependsOnTheSeed) {
    const auto a = built_library(SEED);
    const auto same_seed = built_library(SEED);
    const auto other_seed = built_library(SEED + 1);
    for (const NamedShape& s : SHAPES) {
        EXPECT_EQ(first_difference(a.get()->*s.member, same_seed.get()->*s.member), -1) << s.name;
        const int diff = first_difference(a.get()->*s.member, other_seed.get()->*s.member);
        if (s.member == &ShapeLibrary::sheet) {
            EXPECT_NE(diff, -1);
        } else {
            EXPECT_EQ(diff, -1) << s.name;
        }
    }
}

// ---- the morph sequencer -----------------------------------------------------

// One fortieth of the remaining distance, in double from the two floats,
// rounded once.
float expected_approach(float current, float target) {
    return static_cast<float>(static_cast<double>(current) +
                              (static_cast<double>(target) - static_cast<double>(current)) / 40.0);
}

// The effect keeps its state in one static record; prepare resets all of it,
// so each test starts from a fresh seed and a fresh prepare, on the offscreen
// screen cleared to black.
class MorphRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::srand(SEED);
        MORPH_EFFECT.prepare();
        fill_surface(screen_, 0);
    }

    // Draws the next frame as the shell does, without the flip.
    void draw_next_frame() {
        ++frame_;
        MORPH_EFFECT.draw_frame(screen_);  // the offscreen screen needs no lock
    }

    // Some cases plant points in the effect's state to reach positions the
    // shapes never give exactly; prepare puts everything back.
    MorphState& state() const { return morph_state(); }

    // The shape of cycle position t, named directly rather than through the
    // cycle under test.
    const Shape& shape_at(int t) const { return state().library.*SHAPES[t].member; }

    SDL_Surface* const screen_ = offscreen_screen();
    int frame_ = 0;  // frames drawn since prepare, numbered from 1
};

TEST_F(MorphRun, PrepareBuildsTableShapesAndCountersAfresh) {
    for (int n = 0; n < 3; ++n) draw_next_frame();
    std::srand(SEED);
    MORPH_EFFECT.prepare();

    EXPECT_EQ(state().target_index, 0);
    EXPECT_EQ(state().frames_left, SHAPE_FRAMES);
    EXPECT_EQ(state().angle_index, 0);

    AngleTable table;
    build_angle_table(table);
    EXPECT_EQ(std::memcmp(&table, &state().angles, sizeof table), 0);

    const auto lib = built_library(SEED);
    for (const NamedShape& s : SHAPES)
        EXPECT_EQ(first_difference(state().library.*s.member, lib.get()->*s.member), -1) << s.name;
    for (int i = 0; i < SHAPE_COUNT_MAX; ++i)
        EXPECT_EQ(state().library.cycle.shapes[i], &shape_at(i));
    EXPECT_EQ(first_difference(state().library.cloud, state().library.scatter.points), -1);
}

// Frames 1 to 4002: the counters of every frame, and every coordinate of
// every star against one approach step towards the target it should have
// had. In a frame that changes target, star 0 still steps towards the
// outgoing shape.
TEST_F(MorphRun, EveryFrameFollowsTheSchedule) {
    struct Expect {
        int frame, target_index, frames_left;
    };
    const Expect landmarks[] = {{500, 0, 0},    {501, 1, 499}, {1000, 1, 0},   {1001, 2, 499},
                                {3501, 7, 499}, {4000, 7, 0},  {4001, 0, 499}, {4002, 0, 498}};
    const Expect* next_landmark = landmarks;

    const Vec3f* cloud = state().library.cloud;
    std::vector<Vec3f> before(STAR_COUNT);
    for (int n = 1; n <= 4002; ++n) {
        std::copy(cloud, cloud + STAR_COUNT, before.begin());
        draw_next_frame();
        ASSERT_EQ(state().angle_index, n % ANGLE_STEPS) << "frame " << n;
        ASSERT_EQ(state().target_index, (n - 1) / SHAPE_FRAMES % 8) << "frame " << n;
        ASSERT_EQ(state().frames_left, SHAPE_FRAMES - 1 - (n - 1) % SHAPE_FRAMES) << "frame " << n;

        const int target = (n - 1) / SHAPE_FRAMES % 8;
        const bool change = n > 1 && (n - 1) % SHAPE_FRAMES == 0;
        int wrong = 0, first_wrong = -1;
        for (int k = 0; k < STAR_COUNT; ++k) {
            const Shape& goal = shape_at(k == 0 && change ? (target + 7) % 8 : target);
            const Vec3f& g = goal.points[k];
            const Vec3f want = {expected_approach(before[k].x, g.x),
                                expected_approach(before[k].y, g.y),
                                expected_approach(before[k].z, g.z)};
            if (!same(cloud[k], want) && wrong++ == 0) first_wrong = k;
        }
        ASSERT_EQ(wrong, 0) << "frame " << n << ", first at star " << first_wrong;

        if (n <= 500) {
            ASSERT_EQ(first_difference(state().library.scatter.points, cloud), -1) << "frame " << n;
        }
        if (n == 501) {
            EXPECT_TRUE(same(cloud[0], before[0])) << "star 0 keeps its place in frame 501";
            for (int k = 1; k < STAR_COUNT; ++k)
                ASSERT_FALSE(same(cloud[k], before[k])) << "star " << k << " moves in frame 501";
        }
        // Star 0's x leaves scatter's 0 for helix's -50000: -1250, then -2468.75.
        if (n == 502) {
            EXPECT_EQ(bits(cloud[0].x), bits(-1250.0f));
        }
        if (n == 503) {
            EXPECT_EQ(bits(cloud[0].x), bits(-2468.75f));
        }
        if (n == 4001) {
            EXPECT_FALSE(same(cloud[0], before[0])) << "star 0 steps towards globe in frame 4001";
        }

        if (next_landmark != std::end(landmarks) && next_landmark->frame == n) {
            EXPECT_EQ(state().target_index, next_landmark->target_index) << "frame " << n;
            EXPECT_EQ(state().frames_left, next_landmark->frames_left) << "frame " << n;
            ++next_landmark;
        }
    }
    EXPECT_EQ(next_landmark, std::end(landmarks));
}

TEST_F(MorphRun, ApproachCoversOneFortiethOfTheDistance) {
    struct Case {
        float start, target, after_one, after_two;
    };
    // x, y and z of one star.
    const Case cases[3] = {
        {0, 40000, 1000, 1975}, {0, -40000, -1000, -1975}, {40000, 0, 39000, 38025}};
    const int star = 799;
    Vec3f& cloud = state().library.cloud[star];
    Vec3f& target = state().library.scatter.points[star];
    cloud = {cases[0].start, cases[1].start, cases[2].start};
    target = {cases[0].target, cases[1].target, cases[2].target};

    draw_next_frame();
    EXPECT_EQ(bits(cloud.x), bits(cases[0].after_one));
    EXPECT_EQ(bits(cloud.y), bits(cases[1].after_one));
    EXPECT_EQ(bits(cloud.z), bits(cases[2].after_one));
    draw_next_frame();
    EXPECT_EQ(bits(cloud.x), bits(cases[0].after_two));
    EXPECT_EQ(bits(cloud.y), bits(cases[1].after_two));
    EXPECT_EQ(bits(cloud.z), bits(cases[2].after_two));
}

// With every star and its target at stored (0, 0, -500), the tumble-space
// origin, each frame shows one cross centred on the screen at level 140,
// whatever the angle.
TEST_F(MorphRun, StarAtTheOriginDrawsAtTheCentreWithLevel140) {
    for (int k = 0; k < STAR_COUNT; ++k)
        state().library.cloud[k] = state().library.scatter.points[k] = {0.0f, 0.0f, -500.0f};

    const Uint32 grey = grey_pixel(140, screen_->format);
    const int cross[5][2] = {{400, 300}, {399, 300}, {401, 300}, {400, 299}, {400, 301}};
    for (int n = 1; n <= ANGLE_STEPS; ++n) {
        fill_surface(screen_, 0);
        draw_next_frame();
        ASSERT_EQ(words_other_than(screen_, 0).size(), 5u) << "frame " << n;
        for (const auto& c : cross) ASSERT_EQ(surface_word(screen_, c[0], c[1]), grey) << "frame " << n;
    }
}

// The drawn frame is the cloud just moved, carried into tumble space
// unrounded as (x / 500, y / 500, z + 500), projected with K = 300 by this
// frame's angle entry and drawn in star order.
TEST_F(MorphRun, FramesShowTheMovedCloudInPerspective) {
    const TestSurface picture(SCREEN_W, SCREEN_H);
    SDL_Surface* const expected = picture.surface;
    ASSERT_NE(expected, nullptr) << SDL_GetError();
    const auto draw_expected = [&](float k, bool rounded_point) {
        fill_surface(expected, 0);
        const float c = state().angles.cos[frame_ % ANGLE_STEPS];
        const float s = state().angles.sin[frame_ % ANGLE_STEPS];
        for (const Vec3f& v : state().library.cloud) {
            double x = v.x / 500.0, y = v.y / 500.0, z = v.z + 500.0;
            if (rounded_point) x = to_float(x), y = to_float(y), z = to_float(z);
            const Projection p = tumble_project(x, y, z, c, s, k, expected->w, expected->h);
            plot_star(p.sx, p.sy, grey_pixel(p.level, expected->format), expected);
        }
    };

    // In frame 824 rounding the tumble-space point to float moves a pixel.
    const int checked[] = {1, 196, 197, 501, 502, 824, 1200, 2001, 2400, 3000, 3999, 4001};
    bool rounding_seen = false;
    for (const int frame : checked) {
        while (frame_ < frame - 1) draw_next_frame();
        fill_surface(screen_, 0);
        draw_next_frame();
        draw_expected(MORPH_K, false);
        EXPECT_TRUE(same_pixels(screen_, expected)) << "frame " << frame;
        draw_expected(250.0f, false);
        EXPECT_FALSE(same_pixels(screen_, expected)) << "frame " << frame;
        draw_expected(MORPH_K, true);
        rounding_seen = rounding_seen || !same_pixels(screen_, expected);
    }
    EXPECT_TRUE(rounding_seen) << "a point rounded to float before projection would go unnoticed";
}

}  // namespace
