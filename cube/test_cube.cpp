// SPDX-License-Identifier: Zlib
// The tumbling star cube of space_demo: its spawn rule, its hooks' set-up,
// and its frames drawn into the offscreen 800 x 600 screen and checked pixel
// by pixel.
#include "cube.h"
#include "platform_offscreen.h"
#include "sprite.h"
#include "support.h"
#include "tumble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The three coordinates a star gets from the next three rand() results.
Vec3f next_rand_star() {
    Vec3f v;
    v.x = static_cast<float>(std::rand() % 320 - 160);
    v.y = static_cast<float>(std::rand() % 320 - 160);
    v.z = static_cast<float>(std::rand() % 320 - 160);
    return v;
}

// The words of a screen without row padding, as one array.
std::vector<Uint32> screen_words(const SDL_Surface* s) {
    const Uint32* p = &surface_word(s, 0, 0);
    return std::vector<Uint32>(p, p + static_cast<std::size_t>(s->h) * (s->pitch / 4));
}

// The effect set up afresh from one seed on the offscreen screen, which is
// filled with the sentinel.
class Cube : public ::testing::Test {
protected:
    static constexpr unsigned SEED = 1234567;

    void SetUp() override {
        fill_surface(screen, SENTINEL);
        std::srand(SEED);
        CUBE_EFFECT.prepare();
        CUBE_EFFECT.populate(screen);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) CUBE_EFFECT.draw_frame(screen);
    }

    SDL_Surface* const screen = offscreen_screen();
};

TEST(CubeStar, SpawnTakesXThenYThenZFromRand) {
    for (unsigned seed : {1u, 42u, GOLDEN_SEED}) {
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

TEST(CubeStar, PrepareBuildsTheTableAndDrawsNoRandomNumbers) {
    std::srand(99);
    const int first = std::rand();
    std::srand(99);
    CUBE_EFFECT.prepare();
    EXPECT_EQ(std::rand(), first);
    AngleTable expected;
    build_angle_table(expected);
    EXPECT_EQ(std::memcmp(&cube_state().angles, &expected, sizeof expected), 0);
    EXPECT_EQ(cube_state().angle_index, 0);
}

TEST(CubeStar, PopulatePlacesStarsInIndexOrderAndIgnoresTheScreen) {
    for (unsigned seed : {7u, GOLDEN_SEED}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        CUBE_EFFECT.populate(nullptr);
        const int after = std::rand();
        std::srand(seed);
        float low = 0, high = 0;
        for (int k = 0; k < STAR_COUNT; ++k) {
            const Vec3f expected = next_rand_star();
            const Vec3f& star = cube_state().stars[k];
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
        EXPECT_EQ(cube_state().angle_index, c.index) << "after frame " << c.frame;
    }
}

TEST_F(Cube, DrawingNeverMovesTheStars) {
    const Vec3f* stars = cube_state().stars;
    const std::vector<Vec3f> before(stars, stars + STAR_COUNT);
    frames(400);
    EXPECT_EQ(std::memcmp(before.data(), stars, sizeof(Vec3f) * STAR_COUNT), 0);
}

// Entry 0 leaves the cube unturned, so a star (x, y, z) lands at
// 400 + x / (z / 2 - 300) * 250, 300 + y / (z / 2 - 300) * 250 with level
// z + 140, clamped. Frames 197 and 394 must both show exactly that picture,
// every star drawn in index order over the ones before it.
TEST_F(Cube, EveryHundredNinetySeventhFrameShowsTheCubeUnturned) {
    const TestSurface expected(SCREEN_W, SCREEN_H);
    ASSERT_NE(expected.surface, nullptr) << SDL_GetError();
    fill_surface(expected.surface, SENTINEL);
    int black = 0, white = 0;
    for (int k = 0; k < STAR_COUNT; ++k) {
        const Vec3f& star = cube_state().stars[k];
        const double x = star.x, y = star.y, z = star.z;
        const double den = z * 0.5 - 300;
        const float sx = static_cast<float>(400 + static_cast<double>(static_cast<float>(x / den * 250)));
        const float sy = static_cast<float>(300 + static_cast<double>(static_cast<float>(y / den * 250)));
        int level = static_cast<int>(z) + 140;
        if (level > 255) level = 255;
        if (level < 0) level = 0;
        black += level == 0;
        white += level == 255;
        plot_star(sx, sy, grey_pixel(level, expected.surface->format), expected.surface);
    }
    ASSERT_GT(black, 0);  // the seed puts stars on both clamps
    ASSERT_GT(white, 0);

    for (int frame : {197, 394}) {
        SCOPED_TRACE(frame);
        frames(196);
        fill_surface(screen, SENTINEL);
        frames(1);
        ASSERT_EQ(cube_state().angle_index, 0);
        const std::vector<Uint32> got = screen_words(screen);
        const std::vector<Uint32> want = screen_words(expected.surface);
        std::size_t differ = 0;
        while (differ < got.size() && got[differ] == want[differ]) ++differ;
        EXPECT_EQ(differ, got.size()) << "first difference at word " << differ;
    }
}

// Stars are not sorted by depth: where crosses overlap the later star's pixel
// stays, even when it is black and farther away.
TEST_F(Cube, OverlapKeepsTheHigherIndexWhateverTheDepth) {
    Vec3f* stars = cube_state().stars;
    for (int k = 0; k < STAR_COUNT; ++k) stars[k] = {-150, -150, 0};  // out of the way at (525, 425)
    stars[10] = {0, 0, 150};    // white, near, cross at (400, 300)
    stars[20] = {-2, 0, -150};  // black, far, cross at (401.33, 300)
    stars[30] = {0, 90, -150};  // black, far, cross at (400, 240)
    stars[40] = {-1, 54, 150};  // white, near, cross at (401.11, 240)
    frames(196);
    fill_surface(screen, SENTINEL);
    frames(1);

    const Uint32 W = grey_pixel(255, screen->format);
    const Uint32 B = grey_pixel(0, screen->format);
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
        EXPECT_EQ(surface_word(screen, c.x, c.y), c.pixel) << c.x << "," << c.y;
}

}  // namespace
