// SPDX-License-Identifier: Zlib
// The star sprite drawn into real offscreen SDL surfaces. Every surface is
// filled with a sentinel first and checked word by word afterwards, row
// padding included, so a write anywhere but the expected pixels shows up.
#include "sprite.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr Uint32 RED_MASK = 0x00FF0000u;
constexpr Uint32 GREEN_MASK = 0x0000FF00u;
constexpr Uint32 BLUE_MASK = 0x000000FFu;

using PxSet = std::set<Px>;  // a padding word has column >= w

// Exactly the expected pixels hold the value and nothing else was touched.
void expect_drawn(const TestSurface& s, const PxSet& expected, Uint32 pixel) {
    EXPECT_EQ(words_other_than(s.surface, SENTINEL), expected);
    for (const Px& p : expected)
        EXPECT_EQ(surface_word(s.surface, p.first, p.second), pixel) << p.first << "," << p.second;
}

// ---- grey_pixel -----------------------------------------------------------

TEST(GreyPixel, LevelGoesIntoEachColourChannelOfTheFormat) {
    struct Case {
        int level;
        Uint32 r_mask, g_mask, b_mask;
        Uint32 expected;
    };
    const Case cases[] = {
        {0, RED_MASK, GREEN_MASK, BLUE_MASK, 0x00000000u},
        {128, RED_MASK, GREEN_MASK, BLUE_MASK, 0x00808080u},
        {255, RED_MASK, GREEN_MASK, BLUE_MASK, 0x00FFFFFFu},
        {1, RED_MASK, GREEN_MASK, BLUE_MASK, 0x00010101u},
        // red at 0, blue at 16: still the same grey
        {128, BLUE_MASK, GREEN_MASK, RED_MASK, 0x00808080u},
        {200, BLUE_MASK, GREEN_MASK, RED_MASK, 0x00C8C8C8u},
        // colour in the top three bytes: the low (alpha) byte stays 0
        {255, 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0xFFFFFF00u},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, c.r_mask, c.g_mask, c.b_mask, 0);
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_EQ(grey_pixel(c.level, s->format), c.expected)
            << "level " << c.level << " shifts " << int(s->format->Rshift) << "/"
            << int(s->format->Gshift) << "/" << int(s->format->Bshift);
        SDL_FreeSurface(s);
    }
}

// ---- put_pixel ------------------------------------------------------------

constexpr int PUT_W = 9;
constexpr int PUT_H = 6;

// The caller's integer coordinates and what each form draws for them.
struct PutCase {
    long long x, y;
    PxSet by_16bit, by_32bit;
};

const std::vector<PutCase>& put_cases() {
    static const std::vector<PutCase> cases = {
        {0, 0, {{0, 0}}, {{0, 0}}},
        {PUT_W - 1, PUT_H - 1, {{PUT_W - 1, PUT_H - 1}}, {{PUT_W - 1, PUT_H - 1}}},
        {0, 1, {{0, 1}}, {{0, 1}}},
        {PUT_W, 0, {}, {}},
        {0, PUT_H, {}, {}},
        {-1, 0, {}, {}},
        {0, -1, {}, {}},
        {-1, -1, {}, {}},
        // only the low 16 bits reach the 16-bit form
        {65536 + 5, 2, {{5, 2}}, {}},
        {3, 65536 + 4, {{3, 4}}, {}},
        {-65536 + 5, 2, {{5, 2}}, {}},
        {65535, 65535, {}, {}},
    };
    return cases;
}

void check_put_pixel_table(int pitch) {
    TestSurface s(PUT_W, PUT_H, pitch);
    ASSERT_NE(s.surface, nullptr) << SDL_GetError();
    const Uint32 pixel = grey_pixel(77, s.surface->format);
    for (const PutCase& c : put_cases()) {
        SCOPED_TRACE(testing::Message() << "pitch " << s.surface->pitch << " at " << c.x << "," << c.y);
        fill_surface(s.surface, SENTINEL);
        put_pixel(static_cast<Uint16>(c.x), static_cast<Uint16>(c.y), pixel, s.surface);
        expect_drawn(s, c.by_16bit, pixel);
        fill_surface(s.surface, SENTINEL);
        put_pixel(static_cast<Uint32>(c.x), static_cast<Uint32>(c.y), pixel, s.surface);
        expect_drawn(s, c.by_32bit, pixel);
    }
}

TEST(PutPixel, BoundsAndWrapOfBothForms) { check_put_pixel_table(0); }

TEST(PutPixel, BoundsAndWrapOfBothFormsOnPaddedRows) { check_put_pixel_table(4 * PUT_W + 12); }

TEST(PutPixel, SecondRowStartsAtPitchNotAtFourTimesWidth) {
    const int pitch = 4 * PUT_W + 12;
    TestSurface s(PUT_W, PUT_H, pitch);
    ASSERT_EQ(s.surface->pitch, pitch);
    const auto* bytes = static_cast<const unsigned char*>(s.surface->pixels);
    const Uint32 pixel = grey_pixel(200, s.surface->format);
    for (int form = 0; form < 2; ++form) {
        fill_surface(s.surface, SENTINEL);
        if (form == 0)
            put_pixel(Uint16{0}, Uint16{1}, pixel, s.surface);
        else
            put_pixel(Uint32{0}, Uint32{1}, pixel, s.surface);
        EXPECT_EQ(*reinterpret_cast<const Uint32*>(bytes + pitch), pixel) << "form " << form;
        EXPECT_EQ(*reinterpret_cast<const Uint32*>(bytes + 4 * PUT_W), SENTINEL) << "form " << form;
        EXPECT_EQ(words_other_than(s.surface, SENTINEL).size(), 1u);
    }
}

// ---- plot_star ------------------------------------------------------------

TEST(PlotStar, IntegerFormDrawsTheCrossClippedPixelByPixel) {
    struct Case {
        int sx, sy;
        PxSet drawn;
    };
    const int w = PUT_W, h = PUT_H;
    const Case cases[] = {
        {3, 2, {{3, 2}, {2, 2}, {4, 2}, {3, 1}, {3, 3}}},
        {0, 0, {{0, 0}, {1, 0}, {0, 1}}},
        {w - 1, h - 1, {{w - 1, h - 1}, {w - 2, h - 1}, {w - 1, h - 2}}},
        {-1, 2, {{0, 2}}},
        {2, -1, {{2, 0}}},
        {w, 2, {{w - 1, 2}}},
        {2, h, {{2, h - 1}}},
        {-2, 2, {}},
        {w + 1, h + 1, {}},
        // the 32-bit form does not wrap at 2^16 as the float form does
        {65536 + 3, 2, {}},
        {-65536 + 3, 2, {}},
    };
    TestSurface s(w, h);
    const Uint32 pixel = grey_pixel(255, s.surface->format);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "star at " << c.sx << "," << c.sy);
        fill_surface(s.surface, SENTINEL);
        plot_star(c.sx, c.sy, pixel, s.surface);
        expect_drawn(s, c.drawn, pixel);
    }
}

constexpr int FLOAT_W = 300;
constexpr int FLOAT_H = 300;

// The cross as it would come out with the arms formed in float arithmetic.
PxSet cross_formed_in_float(float sx, float sy) {
    const float xs[5] = {sx, sx - 1.0f, sx + 1.0f, sx, sx};
    const float ys[5] = {sy, sy, sy, sy - 1.0f, sy + 1.0f};
    PxSet result;
    for (int i = 0; i < 5; ++i) {
        const Uint16 x = static_cast<Uint16>(static_cast<int>(xs[i]));
        const Uint16 y = static_cast<Uint16>(static_cast<int>(ys[i]));
        if (x < FLOAT_W && y < FLOAT_H) result.insert({x, y});
    }
    return result;
}

TEST(PlotStar, FloatFormTruncatesEachArmFormedInDouble) {
    const float below_256 = std::nextafter(256.0f, 0.0f);      // 255.99998
    const float below_65536 = std::nextafter(65536.0f, 0.0f);  // 65535.996
    struct Case {
        float sx, sy;
        PxSet drawn;
        bool float_arms_differ;  // a float-arithmetic cross would move an arm
    };
    const Case cases[] = {
        {5.75f, 7.25f, {{5, 7}, {4, 7}, {6, 7}, {5, 6}, {5, 8}}, false},
        {0.0f, 0.0f, {{0, 0}, {1, 0}, {0, 1}}, false},
        // centre and left arm share column 0
        {0.5f, 2.0f, {{0, 2}, {1, 2}, {0, 1}, {0, 3}}, false},
        // centre and right arm in column 0, left arm off the surface
        {-0.5f, 2.0f, {{0, 2}, {0, 1}, {0, 3}}, false},
        // only the right arm
        {-1.0f, 2.0f, {{0, 2}}, false},
        {2.0f, 0.5f, {{2, 0}, {1, 0}, {3, 0}, {2, 1}}, false},
        {2.0f, -0.5f, {{2, 0}, {1, 0}, {3, 0}}, false},
        {2.0f, -1.0f, {{2, 0}}, false},
        {FLOAT_W - 0.5f, FLOAT_H - 0.1f,
         {{FLOAT_W - 1, FLOAT_H - 1}, {FLOAT_W - 2, FLOAT_H - 1}, {FLOAT_W - 1, FLOAT_H - 2}}, false},
        // the 16-bit form keeps the low 16 bits of each truncated value
        {65541.0f, 3.0f, {{5, 3}, {4, 3}, {6, 3}, {5, 2}, {5, 4}}, false},
        // sx + 1 is 256.99998 in double; in float it rounds to 257
        {below_256, 10.0f, {{255, 10}, {254, 10}, {256, 10}, {255, 9}, {255, 11}}, true},
        {10.0f, below_256, {{10, 255}, {9, 255}, {11, 255}, {10, 254}, {10, 256}}, true},
        // sx - 1 is -65536.996 in double (column 0 after the wrap); in float it
        // rounds to -65537, which wraps to 65535 and is dropped
        {-below_65536, 10.0f, {{1, 10}, {0, 10}, {2, 10}, {1, 9}, {1, 11}}, true},
        {10.0f, -below_65536, {{10, 1}, {9, 1}, {11, 1}, {10, 0}, {10, 2}}, true},
        // sx + 1 is 65536.996 in double (column 0); in float 65537 (column 1)
        {below_65536, 10.0f, {{0, 10}}, true},
        // sx + 1 is just under 1 in double (column 0); in float exactly 1
        {-1e-10f, 10.0f, {{0, 10}, {0, 9}, {0, 11}}, true},
    };
    TestSurface s(FLOAT_W, FLOAT_H);
    const Uint32 pixel = grey_pixel(128, s.surface->format);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "star at " << c.sx << "," << c.sy);
        if (c.float_arms_differ) {
            EXPECT_NE(cross_formed_in_float(c.sx, c.sy), c.drawn);
        }
        fill_surface(s.surface, SENTINEL);
        plot_star(c.sx, c.sy, pixel, s.surface);
        expect_drawn(s, c.drawn, pixel);
    }
}

}  // namespace
