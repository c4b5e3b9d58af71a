// SPDX-License-Identifier: Zlib
// The angle table and the tumble projection the two tumbling effects share.
// Float results are compared bit for bit.
#include "support.h"
#include "tumble.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The scale factor of the worked examples (the cube's).
constexpr float K = 250;

// ---- angle table ----------------------------------------------------------

TEST(AngleTable, DivisorIsThreePointOneFourTimesTenAsDoublesGiveIt) {
    EXPECT_EQ(bits(ANGLE_DIVISOR), 0x403F666666666667u);
    // volatile keeps the product a run-time double multiplication.
    volatile double pi_ish = 3.14;
    volatile double ten = 10;
    EXPECT_EQ(bits(pi_ish * ten), bits(ANGLE_DIVISOR));
    EXPECT_EQ(bits(31.4) + 1, bits(ANGLE_DIVISOR));
}

TEST(AngleTable, EntriesAreDoubleCosAndSinRoundedToFloat) {
    AngleTable table;
    build_angle_table(table);
    EXPECT_EQ(bits(table.cos[0]), 0x3F800000u);  // exactly 1
    EXPECT_EQ(bits(table.sin[0]), 0x00000000u);  // exactly +0
    EXPECT_EQ(bits(table.cos[1]), bits(0.99949294f));
    EXPECT_EQ(bits(table.sin[1]), bits(0.031841751f));
    for (int i = 0; i < ANGLE_STEPS; ++i) {
        const double theta = static_cast<double>(i) / ANGLE_DIVISOR;
        EXPECT_EQ(bits(table.cos[i]), bits(static_cast<float>(std::cos(theta)))) << "entry " << i;
        EXPECT_EQ(bits(table.sin[i]), bits(static_cast<float>(std::sin(theta)))) << "entry " << i;
    }
}

TEST(AngleTable, NextIndexWrapsAfterTheLastEntry) {
    const struct {
        int from, to;
    } cases[] = {{0, 1}, {1, 2}, {195, 196}, {196, 0}};
    for (const auto& c : cases) EXPECT_EQ(next_angle_index(c.from), c.to) << c.from;
}

// ---- tumble_project -------------------------------------------------------

// The projection worked out step by step, in double, rounding only ox, oy,
// sx and sy to float. ox and oy are volatile: gcc 12's vectorizer, pairing the
// two lines, has been seen to drop their float-to-double round trip.
struct Worked {
    double m, l, t, u, den;
    float sx, sy;
};

Worked work_out(double x, double y, double z, float cf, float sf, int w, int h) {
    const double c = cf;
    const double s = sf;
    Worked r;
    r.m = z * c - x * s;
    r.l = z * s + x * c;
    r.t = r.l * s + y * c;
    r.u = r.m * c + r.t * s;
    r.den = r.u * 0.5 - 300;
    const volatile float ox = static_cast<float>((r.l * c - y * s) / r.den * K);
    const volatile float oy = static_cast<float>((r.t * c - r.m * s) / r.den * K);
    r.sx = static_cast<float>((w / 2) + static_cast<double>(ox));
    r.sy = static_cast<float>((h / 2) + static_cast<double>(oy));
    return r;
}

class TumbleProject : public ::testing::Test {
protected:
    void SetUp() override { build_angle_table(table); }
    AngleTable table;
};

TEST_F(TumbleProject, WorkedExamples) {
    // approx_* are the values known to about 1e-4; tol 0 marks an exact value.
    const struct {
        const char* what;
        int entry;
        double x, y, z;
        int w, h;
        double approx_sx, approx_sy, tol;
        int level;
    } cases[] = {
        {"positive x lands left", 0, 100, 0, 0, 800, 600, 316.66666, 300, 1e-4, 140},
        // Rounding 300 + oy once instead of after oy gives a different float.
        {"positive y lands above", 0, 0, 100, 0, 800, 600, 400, 216.66666, 1e-4, 140},
        {"far point is black", 0, 0, 0, -160, 800, 600, 400, 300, 0, 0},
        {"near point is white", 0, 0, 0, 159, 800, 600, 400, 300, 0, 255},
        {"origin", 0, 0, 0, 0, 800, 600, 400, 300, 0, 140},
        {"turned point", 25, 100, 50, -30, 800, 600, 401.4709, 206.6658, 1e-4, 125},
        // Carried in float arithmetic, or with sx rounded once, this lands elsewhere.
        {"turned corner", 1, -160, -160, -100, 800, 600, 512.793735, 415.709637, 1e-4, 39},
        // The centre is w / 2 and h / 2 in integer division.
        {"odd screen centre", 0, 0, 0, 0, 801, 601, 400, 300, 0, 140},
        {"odd screen, x", 0, 100, 0, 0, 801, 601, 316.66666, 300, 1e-4, 140},
        // The level is truncated from the unrounded u + 140.
        {"u + 140 = 140.9", 0, 0, 0, 0.9, 800, 600, 400, 300, 0, 140},
        {"u + 140 = -0.9", 0, 0, 0, -140.9, 800, 600, 400, 300, 0, 0},
        {"u + 140 = 0.5", 0, 0, 0, -139.5, 800, 600, 400, 300, 0, 0},
        {"u = -139", 0, 0, 0, -139, 800, 600, 400, 300, 0, 1},
        {"u just below 115, 115 as a float", 0, 0, 0, 114.99999999999, 800, 600, 400, 300, 0, 254},
        {"u = 115", 0, 0, 0, 115, 800, 600, 400, 300, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float cs = table.cos[c.entry];
        const float sn = table.sin[c.entry];
        const Projection p = tumble_project(c.x, c.y, c.z, cs, sn, K, c.w, c.h);
        const Worked expected = work_out(c.x, c.y, c.z, cs, sn, c.w, c.h);
        EXPECT_EQ(bits(p.sx), bits(expected.sx)) << p.sx << " vs " << expected.sx;
        EXPECT_EQ(bits(p.sy), bits(expected.sy)) << p.sy << " vs " << expected.sy;
        EXPECT_NEAR(p.sx, c.approx_sx, c.tol);
        EXPECT_NEAR(p.sy, c.approx_sy, c.tol);
        EXPECT_EQ(p.level, c.level);
    }
    // 300 + (float)(-83.33333) lies exactly halfway between two floats; the
    // tie goes to the even one, a float below the once-rounded 216.66667.
    EXPECT_EQ(bits(tumble_project(0, 100, 0, 1, 0, K, 800, 600).sy), 0x4358AAAAu);
}

TEST_F(TumbleProject, TurnedPointGoesThroughTheKnownIntermediates) {
    EXPECT_NEAR(table.cos[25], 0.69944310, 1e-8);
    EXPECT_NEAR(table.sin[25], 0.71468830, 1e-8);
    const Worked w = work_out(100, 50, -30, table.cos[25], table.sin[25], 800, 600);
    EXPECT_NEAR(w.m, -92.4521, 1e-4);
    EXPECT_NEAR(w.l, 48.5037, 1e-4);
    EXPECT_NEAR(w.t, 69.6372, 1e-4);
    EXPECT_NEAR(w.u, -14.8961, 1e-4);
    EXPECT_NEAR(w.den, -307.4481, 1e-4);
}

TEST_F(TumbleProject, OriginStaysAtTheCentreAtEveryAngle) {
    for (int i = 0; i < ANGLE_STEPS; ++i) {
        const Projection p = tumble_project(0, 0, 0, table.cos[i], table.sin[i], K, 800, 600);
        EXPECT_EQ(p.sx, 400.0f) << "entry " << i;
        EXPECT_EQ(p.sy, 300.0f) << "entry " << i;
        EXPECT_EQ(p.level, 140) << "entry " << i;
    }
}

}  // namespace
