// The angle table, the tumble projection and the tumbling star cube. Float
// results are compared bit for bit; the cube is drawn into a real offscreen
// 800 x 600 surface and checked pixel by pixel.
#include "cube.h"
#include "sprite.h"
#include "tumble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::uint64_t bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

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
    const volatile float ox = static_cast<float>((r.l * c - y * s) / r.den * 250);
    const volatile float oy = static_cast<float>((r.t * c - r.m * s) / r.den * 250);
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
        const Projection p = tumble_project(c.x, c.y, c.z, cs, sn, CUBE_K, c.w, c.h);
        const Worked expected = work_out(c.x, c.y, c.z, cs, sn, c.w, c.h);
        EXPECT_EQ(bits(p.sx), bits(expected.sx)) << p.sx << " vs " << expected.sx;
        EXPECT_EQ(bits(p.sy), bits(expected.sy)) << p.sy << " vs " << expected.sy;
        EXPECT_NEAR(p.sx, c.approx_sx, c.tol);
        EXPECT_NEAR(p.sy, c.approx_sy, c.tol);
        EXPECT_EQ(p.level, c.level);
    }
    // 300 + (float)(-83.33333) lies exactly halfway between two floats; the
    // tie goes to the even one, a float below the once-rounded 216.66667.
    EXPECT_EQ(bits(tumble_project(0, 100, 0, 1, 0, CUBE_K, 800, 600).sy), 0x4358AAAAu);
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
        const Projection p = tumble_project(0, 0, 0, table.cos[i], table.sin[i], CUBE_K, 800, 600);
        EXPECT_EQ(p.sx, 400.0f) << "entry " << i;
        EXPECT_EQ(p.sy, 300.0f) << "entry " << i;
        EXPECT_EQ(p.level, 140) << "entry " << i;
    }
}

// ---- the star cube --------------------------------------------------------

// Not a grey pixel: the top byte of a grey is always zero.
constexpr Uint32 SENTINEL = 0xA5A5A5A5u;

struct Surface {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 600, 32, 0x00FF0000u, 0x0000FF00u,
                                          0x000000FFu, 0);
    ~Surface() { SDL_FreeSurface(s); }
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Uint32 at(int x, int y) const {
        return static_cast<const Uint32*>(s->pixels)[static_cast<std::size_t>(y) * (s->pitch / 4) + x];
    }
    void fill() const { SDL_FillRect(s, nullptr, SENTINEL); }
    std::vector<Uint32> words() const {
        const Uint32* p = static_cast<const Uint32*>(s->pixels);
        return std::vector<Uint32>(p, p + static_cast<std::size_t>(s->h) * (s->pitch / 4));
    }
};

// The three coordinates a star gets from the next three rand() results.
Vec3f next_rand_star() {
    Vec3f v;
    v.x = static_cast<float>(std::rand() % 320 - 160);
    v.y = static_cast<float>(std::rand() % 320 - 160);
    v.z = static_cast<float>(std::rand() % 320 - 160);
    return v;
}

class Cube : public ::testing::Test {
protected:
    static constexpr unsigned SEED = 1234567;

    void SetUp() override {
        ASSERT_NE(screen.s, nullptr);
        std::srand(SEED);
        CUBE_EFFECT.prepare();
        CUBE_EFFECT.populate(screen.s);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) CUBE_EFFECT.draw_frame(screen.s);
    }

    Surface screen;
};

TEST(CubeStar, SpawnTakesXThenYThenZFromRand) {
    for (unsigned seed : {1u, 42u, 1700000000u}) {
        std::srand(seed);
        Vec3f star;
        spawn_cube_star(star);
        std::srand(seed);
        const Vec3f expected = next_rand_star();
        EXPECT_EQ(star.x, expected.x) << seed;
        EXPECT_EQ(star.y, expected.y) << seed;
        EXPECT_EQ(star.z, expected.z) << seed;
    }
}

TEST(CubeStar, HooksAreTheCubes) {
    EXPECT_EQ(CUBE_EFFECT.rate_division, RATE_UNSIGNED);
}

TEST(CubeStar, PrepareBuildsTheTableAndDrawsNoRandomNumbers) {
    std::srand(99);
    const int first = std::rand();
    std::srand(99);
    CUBE_EFFECT.prepare();
    EXPECT_EQ(std::rand(), first);
    AngleTable expected;
    build_angle_table(expected);
    EXPECT_EQ(std::memcmp(&cube_angle_table(), &expected, sizeof expected), 0);
    EXPECT_EQ(cube_angle_index(), 0);
}

TEST(CubeStar, PopulatePlacesStarsInIndexOrderAndIgnoresTheScreen) {
    for (unsigned seed : {7u, 1700000000u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        CUBE_EFFECT.populate(nullptr);
        const int after = std::rand();
        std::srand(seed);
        float low = 0, high = 0;
        for (int k = 0; k < STAR_COUNT; ++k) {
            const Vec3f expected = next_rand_star();
            const Vec3f& star = cube_stars()[k];
            EXPECT_EQ(star.x, expected.x) << "star " << k;
            EXPECT_EQ(star.y, expected.y) << "star " << k;
            EXPECT_EQ(star.z, expected.z) << "star " << k;
            for (float v : {star.x, star.y, star.z}) {
                EXPECT_EQ(v, std::trunc(v)) << "star " << k;
                low = std::fmin(low, v);
                high = std::fmax(high, v);
            }
        }
        EXPECT_EQ(std::rand(), after) << "populate drew other than 2400 numbers";
        EXPECT_EQ(low, -160.0f);
        EXPECT_EQ(high, 159.0f);
    }
}

TEST_F(Cube, EachFrameAdvancesTheAngleIndexOnce) {
    const struct {
        int frame, index;
    } cases[] = {{1, 1}, {196, 196}, {197, 0}, {198, 1}};
    int drawn = 0;
    for (const auto& c : cases) {
        frames(c.frame - drawn);
        drawn = c.frame;
        EXPECT_EQ(cube_angle_index(), c.index) << "after frame " << c.frame;
    }
}

TEST_F(Cube, DrawingNeverMovesTheStars) {
    std::vector<Vec3f> before(cube_stars(), cube_stars() + STAR_COUNT);
    frames(400);
    EXPECT_EQ(std::memcmp(before.data(), cube_stars(), sizeof(Vec3f) * STAR_COUNT), 0);
}

// Entry 0 leaves the cube unturned, so a star (x, y, z) lands at
// 400 + x / (z / 2 - 300) * 250, 300 + y / (z / 2 - 300) * 250 with level
// z + 140, clamped. Frames 197 and 394 must both show exactly that picture,
// every star drawn in index order over the ones before it.
TEST_F(Cube, EveryHundredNinetySeventhFrameShowsTheCubeUnturned) {
    Surface expected;
    ASSERT_NE(expected.s, nullptr);
    expected.fill();
    int black = 0, white = 0;
    for (int k = 0; k < STAR_COUNT; ++k) {
        const double x = cube_stars()[k].x;
        const double y = cube_stars()[k].y;
        const double z = cube_stars()[k].z;
        const double den = z * 0.5 - 300;
        const float sx = static_cast<float>(400 + static_cast<double>(static_cast<float>(x / den * 250)));
        const float sy = static_cast<float>(300 + static_cast<double>(static_cast<float>(y / den * 250)));
        int level = static_cast<int>(z) + 140;
        if (level > 255) level = 255;
        if (level < 0) level = 0;
        black += level == 0;
        white += level == 255;
        plot_star(sx, sy, grey_pixel(level, expected.s->format), expected.s);
    }
    ASSERT_GT(black, 0);  // the seed puts stars on both clamps
    ASSERT_GT(white, 0);

    for (int frame : {197, 394}) {
        SCOPED_TRACE(frame);
        frames(196);
        screen.fill();
        frames(1);
        ASSERT_EQ(cube_angle_index(), 0);
        const std::vector<Uint32> got = screen.words();
        const std::vector<Uint32> want = expected.words();
        std::size_t differ = 0;
        while (differ < got.size() && got[differ] == want[differ]) ++differ;
        EXPECT_EQ(differ, got.size()) << "first difference at word " << differ;
    }
}

// Stars are not sorted by depth: where crosses overlap the later star's pixel
// stays, even when it is black and farther away.
TEST_F(Cube, OverlapKeepsTheHigherIndexWhateverTheDepth) {
    Vec3f* stars = cube_stars();
    for (int k = 0; k < STAR_COUNT; ++k) stars[k] = {-150, -150, 0};  // out of the way at (525, 425)
    stars[10] = {0, 0, 150};    // white, near, cross at (400, 300)
    stars[20] = {-2, 0, -150};  // black, far, cross at (401.33, 300)
    stars[30] = {0, 90, -150};  // black, far, cross at (400, 240)
    stars[40] = {-1, 54, 150};  // white, near, cross at (401.11, 240)
    frames(196);
    screen.fill();
    frames(1);

    const Uint32 W = grey_pixel(255, screen.s->format);
    const Uint32 B = grey_pixel(0, screen.s->format);
    const struct {
        int x, y;
        Uint32 pixel;
    } cases[] = {
        // white star 10 under black star 20
        {399, 300, W}, {400, 299, W}, {400, 301, W}, {400, 300, B},
        {401, 300, B}, {402, 300, B}, {401, 299, B}, {401, 301, B},
        // black star 30 under white star 40
        {399, 240, B}, {400, 239, B}, {400, 241, B}, {400, 240, W},
        {401, 240, W}, {402, 240, W}, {401, 239, W}, {401, 241, W},
        // nothing else nearby
        {398, 300, SENTINEL}, {403, 300, SENTINEL}, {401, 298, SENTINEL}, {402, 301, SENTINEL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen.at(c.x, c.y), c.pixel) << c.x << "," << c.y;
}

}  // namespace
