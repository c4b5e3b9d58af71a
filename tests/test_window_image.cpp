// SPDX-License-Identifier: Zlib
// The picture in a window, on plain memory, with no display: the layouts for
// whole factors and odd window sizes, the window formats, the lit-pixel
// pass, the picture enlarged and shrunk into an image, several images fed by
// one pass, and the put pacing.
#include "pacing.h"
#include "window_image.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- layouts -----------------------------------------------------------------

struct LayoutCase {
    int window_w, window_h;
    PictureScaling scaling;
    int scale, x, y, w, h;                   // the picture in the window
    int image_x, image_y, image_w, image_h;  // the part of it the window shows
};

TEST(WindowLayout, WholeFactorsFilledOrWholeAndShrunkSizes) {
    const LayoutCase CASES[] = {
        // Filling: the smallest factor that reaches across one way, cropped
        // where it reaches past.
        {800, 600, PICTURE_FILL, 1, 0, 0, 800, 600, 0, 0, 800, 600},
        {801, 601, PICTURE_FILL, 2, -399, -299, 1600, 1200, 0, 0, 801, 601},
        {1000, 600, PICTURE_FILL, 1, 100, 0, 800, 600, 100, 0, 800, 600},
        {1600, 1200, PICTURE_FILL, 2, 0, 0, 1600, 1200, 0, 0, 1600, 1200},
        {1920, 1080, PICTURE_FILL, 2, 160, -60, 1600, 1200, 160, 0, 1600, 1080},
        {2560, 1440, PICTURE_FILL, 3, 80, -180, 2400, 1800, 80, 0, 2400, 1440},
        {3840, 2160, PICTURE_FILL, 4, 320, -120, 3200, 2400, 320, 0, 3200, 2160},
        {1024, 768, PICTURE_FILL, 2, -288, -216, 1600, 1200, 0, 0, 1024, 768},
        {801, 3000, PICTURE_FILL, 2, -399, 900, 1600, 1200, 0, 900, 801, 1200},  // a tall one
        {20000, 20000, PICTURE_FILL, MAX_SCALE, 6800, 7600, 6400, 4800, 6800, 7600, 6400, 4800},
        // Whole: the largest factor that fits, black around.
        {800, 600, PICTURE_WHOLE, 1, 0, 0, 800, 600, 0, 0, 800, 600},
        {1599, 1199, PICTURE_WHOLE, 1, 399, 299, 800, 600, 399, 299, 800, 600},
        {1920, 1080, PICTURE_WHOLE, 1, 560, 240, 800, 600, 560, 240, 800, 600},
        {2560, 1440, PICTURE_WHOLE, 2, 480, 120, 1600, 1200, 480, 120, 1600, 1200},
        {3840, 2160, PICTURE_WHOLE, 3, 720, 180, 2400, 1800, 720, 180, 2400, 1800},
        {20000, 20000, PICTURE_WHOLE, MAX_SCALE, 6800, 7600, 6400, 4800, 6800, 7600, 6400, 4800},
        // Smaller than 800 x 600 either way: shrunk, 4:3 kept, either setting.
        {799, 600, PICTURE_FILL, 0, 0, 0, 799, 599, 0, 0, 799, 599},
        {800, 599, PICTURE_WHOLE, 0, 1, 0, 798, 599, 1, 0, 798, 599},
        {300, 225, PICTURE_FILL, 0, 0, 0, 300, 225, 0, 0, 300, 225},
        {400, 300, PICTURE_WHOLE, 0, 0, 0, 400, 300, 0, 0, 400, 300},
        {725, 407, PICTURE_FILL, 0, 91, 0, 542, 407, 91, 0, 542, 407},
        {640, 200, PICTURE_FILL, 0, 187, 0, 266, 200, 187, 0, 266, 200},
        {200, 640, PICTURE_FILL, 0, 0, 245, 200, 150, 0, 245, 200, 150},
        {3, 1, PICTURE_FILL, 0, 1, 0, 1, 1, 1, 0, 1, 1},
        {0, 0, PICTURE_FILL, 0, 0, 0, 1, 1, 0, 0, 1, 1},  // a size the server would not give, taken as 1 x 1
    };
    for (const LayoutCase& c : CASES) {
        SCOPED_TRACE(std::to_string(c.window_w) + " x " + std::to_string(c.window_h) +
                     (c.scaling == PICTURE_FILL ? ", filled" : ", whole"));
        const Layout l = layout_for(c.window_w, c.window_h, c.scaling);
        EXPECT_EQ(l.scale, c.scale);
        EXPECT_EQ(std::vector<int>({l.x, l.y, l.w, l.h}), std::vector<int>({c.x, c.y, c.w, c.h}));
        EXPECT_EQ(std::vector<int>({l.image_x, l.image_y, l.image_w, l.image_h}),
                  std::vector<int>({c.image_x, c.image_y, c.image_w, c.image_h}));
    }
}

// ---- window formats ------------------------------------------------------------

struct FormatCase {
    const char* name;
    unsigned long red, green, blue;
    int depth;
    bool swap;
    bool usable;
    std::uint32_t white, grey;  // what 0xFFFFFF and 0x405060 become
};

TEST(WindowFormat, FromTheVisualsMasks) {
    const FormatCase CASES[] = {
        {"the picture's own", 0xFF0000, 0xFF00, 0xFF, 24, false, true, 0xFFFFFF, 0x405060},
        {"blue and red swapped", 0xFF, 0xFF00, 0xFF0000, 24, false, true, 0xFFFFFF, 0x605040},
        {"depth 32: opaque alpha", 0xFF0000, 0xFF00, 0xFF, 32, false, true, 0xFFFFFFFF, 0xFF405060},
        {"the other byte order", 0xFF0000, 0xFF00, 0xFF, 24, true, true, 0xFFFFFF00, 0x60504000},
        {"channels at the top", 0xFF000000, 0xFF0000, 0xFF00, 24, false, true, 0xFFFFFF00, 0x40506000},
        {"16 bits, 5-6-5", 0xF800, 0x7E0, 0x1F, 16, false, false, 0, 0},
        {"10 bits a channel", 0x3FF00000, 0xFFC00, 0x3FF, 32, false, false, 0, 0},
        {"a mask with a gap", 0xFF0000, 0xFF00, 0x1FE01, 24, false, false, 0, 0},
        {"no blue", 0xFF0000, 0xFF00, 0, 24, false, false, 0, 0},
    };
    for (const FormatCase& c : CASES) {
        SCOPED_TRACE(c.name);
        WindowFormat f;
        ASSERT_EQ(window_format(c.red, c.green, c.blue, c.depth, c.swap, &f), c.usable);
        if (!c.usable) continue;
        EXPECT_EQ(window_pixel(0xFFFFFF, f), c.white);
        EXPECT_EQ(window_pixel(0x405060, f), c.grey);
        EXPECT_EQ(f.same, c.white == 0xFFFFFF && c.grey == 0x405060);
    }
}

// ---- pictures and images --------------------------------------------------------

// An 800 x 600 picture, rows padded by a few words that must stay untouched.
constexpr int PICTURE_PAD = 3;
constexpr int PICTURE_STRIDE = SCREEN_W + PICTURE_PAD;
constexpr std::uint32_t PAD = 0xA5A5A5A5u;

struct TestPicture {
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(PICTURE_STRIDE * SCREEN_H, 0);
    TestPicture() {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int p = 0; p < PICTURE_PAD; ++p) words[y * PICTURE_STRIDE + SCREEN_W + p] = PAD;
    }
    std::uint32_t& at(int x, int y) { return words[static_cast<std::size_t>(y) * PICTURE_STRIDE + x]; }
    std::uint32_t* data() { return words.data(); }
    static int pitch() { return PICTURE_STRIDE * 4; }
    // Nothing left but black and the padding.
    bool black() const {
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < PICTURE_STRIDE; ++x)
                if (words[y * PICTURE_STRIDE + x] != (x < SCREEN_W ? 0u : PAD)) return false;
        return true;
    }
};

// A w x h image of the window's, rows padded likewise.
struct TestImage {
    int w, h, stride;
    std::vector<std::uint32_t> words;
    TestImage(int w_, int h_) : w(w_), h(h_), stride(w_ + 2), words(static_cast<std::size_t>(stride) * h_, PAD) {}
    ImageMemory memory() { return {reinterpret_cast<char*>(words.data()), w, h, stride * 4}; }
    std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y) * stride + x]; }
    // Words other than value within the image, and the padding touched.
    long other_than(std::uint32_t value) const {
        long n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < stride; ++x) n += at(x, y) != (x < w ? value : PAD);
        return n;
    }
};

// The record of the image under test: a few MB, so not on the stack.
WindowImage record;

// ---- the lit-pixel pass ---------------------------------------------------------

TEST(WindowLitPixels, EveryLitPixelInRowOrderAndThePictureLeftBlack) {
    TestPicture picture;
    // At the ends of eight-pixel groups and of rows, and a word with only
    // bits above the colour, which is not lit but is cleared.
    const std::vector<std::pair<Px, std::uint32_t>> LIT = {
        {{0, 0}, 0x010101}, {{7, 0}, 0x202020}, {{8, 0}, 0x303030}, {{799, 0}, 0xFFFFFF},
        {{400, 300}, 0x808080}, {{401, 300}, 0x818181}, {{0, 599}, 0x0A0B0C}, {{799, 599}, 0x010000},
    };
    for (const auto& [p, v] : LIT) picture.at(p.first, p.second) = v;
    picture.at(123, 45) = 0xFF000000u;
    std::vector<std::pair<Px, std::uint32_t>> seen;
    take_lit_pixels(picture.data(), TestPicture::pitch(),
                    [&](int x, int y, std::uint32_t v) { seen.push_back({{x, y}, v}); });
    EXPECT_EQ(seen, LIT);
    EXPECT_TRUE(picture.black());
}

// ---- enlarged -------------------------------------------------------------------

// A star's cross of five pixels.
void cross(TestPicture& p, int x, int y, std::uint32_t v) {
    for (const auto& [dx, dy] : {Px{0, 0}, Px{-1, 0}, Px{1, 0}, Px{0, -1}, Px{0, 1}}) p.at(x + dx, y + dy) = v;
}

TEST(WindowEnlarge, EachPixelAWholeBlockAndTheLastFramesBlocksMadeBlack) {
    for (const int k : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(k) + "x");
        const Layout l = layout_for(SCREEN_W * k, SCREEN_H * k, PICTURE_WHOLE);
        ASSERT_EQ(l.scale, k);
        WindowFormat f;
        window_format(0xFF, 0xFF00, 0xFF0000, 32, false, &f);  // blue at the bottom, alpha on top
        TestImage image(l.image_w, l.image_h);
        begin_layout(record, l, image.memory(), f, true);
        EXPECT_EQ(image.other_than(0xFF000000u), 0) << "the image is black and opaque, its padding untouched";

        TestPicture picture;
        cross(picture, 10, 20, 0x112233);
        cross(picture, 799 - 1, 599 - 1, 0x445566);
        scale_picture(picture.data(), TestPicture::pitch(), record);
        EXPECT_TRUE(picture.black());
        long lit = 0;
        for (int y = 0; y < l.h; ++y)
            for (int x = 0; x < l.w; ++x) {
                const std::uint32_t v = image.at(x, y);
                if (v == 0xFF000000u) continue;
                ++lit;
                const int px = x / k, py = y / k;
                const bool first = std::abs(px - 10) + std::abs(py - 20) <= 1;
                const bool second = std::abs(px - 798) + std::abs(py - 598) <= 1;
                EXPECT_TRUE(first || second) << "lit at (" << x << ", " << y << ")";
                EXPECT_EQ(v, first ? 0xFF332211u : 0xFF665544u) << "at (" << x << ", " << y << ")";
            }
        EXPECT_EQ(lit, 10L * k * k);

        // The next frame: one pixel elsewhere; the crosses are black again.
        picture.at(400, 300) = 0xFFFFFF;
        scale_picture(picture.data(), TestPicture::pitch(), record);
        EXPECT_EQ(image.other_than(0xFF000000u), k * k);
        EXPECT_EQ(image.at(400 * k + k - 1, 300 * k + k - 1), 0xFFFFFFFFu);
        scale_picture(picture.data(), TestPicture::pitch(), record);
        EXPECT_EQ(image.other_than(0xFF000000u), 0);
    }
}

// ---- shrunk ---------------------------------------------------------------------

TEST(WindowShrink, EachImagePixelTheBrightestOfItsBlock) {
    const Layout l = layout_for(400, 300, PICTURE_FILL);  // each image pixel 2 x 2 picture pixels
    ASSERT_EQ(l.scale, 0);
    TestImage image(l.w, l.h);
    begin_layout(record, l, image.memory(), picture_format(), true);
    EXPECT_EQ(image.other_than(0), 0);

    TestPicture picture;
    picture.at(10, 10) = 0x100000;  // one block, brightest channel by channel
    picture.at(11, 10) = 0x002000;
    picture.at(11, 11) = 0x050003;
    picture.at(799, 599) = 0x404040;  // the last block
    picture.at(0, 1) = 0x010101;      // the first
    scale_picture(picture.data(), TestPicture::pitch(), record);
    EXPECT_TRUE(picture.black());
    EXPECT_EQ(image.at(5, 5), 0x102003u);
    EXPECT_EQ(image.at(399, 299), 0x404040u);
    EXPECT_EQ(image.at(0, 0), 0x010101u);
    EXPECT_EQ(image.other_than(0), 3);

    // The next frame lights another block and darkens these.
    picture.at(200, 100) = 0x0000FF;
    scale_picture(picture.data(), TestPicture::pitch(), record);
    EXPECT_EQ(image.other_than(0), 1);
    EXPECT_EQ(image.at(100, 50), 0x0000FFu);
}

// Shrunk to odd sizes, every lit picture pixel lands in the image: the
// blocks cover the picture with nothing dropped.
TEST(WindowShrink, OddSizesDropNoPixel) {
    for (const auto& [w, h] : {std::pair{300, 225}, std::pair{725, 407}, std::pair{799, 600}, std::pair{1, 1},
                               std::pair{3, 2}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Layout l = layout_for(w, h, PICTURE_FILL);
        TestImage image(l.image_w, l.image_h);
        begin_layout(record, l, image.memory(), picture_format(), true);
        // A pixel on every picture row and every column: each image row and
        // column gets at least one.
        TestPicture picture;
        for (int y = 0; y < SCREEN_H; ++y) picture.at(y * SCREEN_W / SCREEN_H, y) = 0x010101;
        for (int x = 0; x < SCREEN_W; ++x) picture.at(x, (x * 7) % SCREEN_H) = 0x010101;
        scale_picture(picture.data(), TestPicture::pitch(), record);
        std::vector<bool> row(static_cast<std::size_t>(l.image_h)), column(static_cast<std::size_t>(l.image_w));
        for (int y = 0; y < l.image_h; ++y)
            for (int x = 0; x < l.image_w; ++x)
                if (image.at(x, y)) row[static_cast<std::size_t>(y)] = column[static_cast<std::size_t>(x)] = true;
        EXPECT_EQ(std::count(row.begin(), row.end(), false), 0) << "image rows with nothing";
        EXPECT_EQ(std::count(column.begin(), column.end(), false), 0) << "image columns with nothing";
    }
}

// Filling 1920 x 1080 at 2x, the picture's top and bottom 30 rows fall
// outside: a cross there is cut at the window's edge, and the image holds
// only the rows it shows.
TEST(WindowEnlarge, CroppedAtTheWindowsEdges) {
    const Layout l = layout_for(1920, 1080, PICTURE_FILL);
    ASSERT_EQ(l.scale, 2);
    TestImage image(l.image_w, l.image_h);
    ASSERT_EQ(image.h, 1080);
    begin_layout(record, l, image.memory(), picture_format(), true);
    TestPicture picture;
    cross(picture, 100, 30, 0x303030);   // its top arm (row 29) is cut off
    cross(picture, 400, 10, 0x404040);   // wholly outside
    cross(picture, 700, 569, 0x505050);  // its bottom arm (row 570) is cut off
    scale_picture(picture.data(), TestPicture::pitch(), record);
    EXPECT_TRUE(picture.black());
    // Picture row 30 is image rows 0 and 1; row 569 is 1078 and 1079.
    EXPECT_EQ(image.at(200, 0), 0x303030u);
    EXPECT_EQ(image.at(198, 1), 0x303030u);
    EXPECT_EQ(image.at(200, 3), 0x303030u);
    EXPECT_EQ(image.at(1400, 1079), 0x505050u);
    EXPECT_EQ(image.at(1400, 1076), 0x505050u);
    EXPECT_EQ(image.other_than(0), 4L * 4 + 4L * 4);
    scale_picture(picture.data(), TestPicture::pitch(), record);
    EXPECT_EQ(image.other_than(0), 0);
}

// ---- shrunk, crosses kept -------------------------------------------------------

// The window pixels lit, as (column, row) and word.
std::vector<std::pair<Px, std::uint32_t>> lit_in(const TestImage& image) {
    std::vector<std::pair<Px, std::uint32_t>> lit;
    for (int y = 0; y < image.h; ++y)
        for (int x = 0; x < image.w; ++x)
            if (image.at(x, y)) lit.push_back({{x, y}, image.at(x, y)});
    return lit;
}

// A whole cross of the image at (x, y): its five pixels one grey, its four
// corners another or black.
bool whole_cross_at(const TestImage& image, int x, int y) {
    const std::uint32_t v = image.at(x, y);
    if (!v || x < 1 || y < 1 || x + 1 >= image.w || y + 1 >= image.h) return false;
    for (const auto& [dx, dy] : {Px{-1, 0}, Px{1, 0}, Px{0, -1}, Px{0, 1}})
        if (image.at(x + dx, y + dy) != v) return false;
    for (const auto& [dx, dy] : {Px{-1, -1}, Px{1, -1}, Px{-1, 1}, Px{1, 1}})
        if (image.at(x + dx, y + dy) == v) return false;
    return true;
}

struct PreviewCase {
    const char* name;
    std::vector<std::pair<Px, std::uint32_t>> crosses;  // drawn in the picture, in order
    std::vector<std::pair<Px, std::uint32_t>> pixels;   // single pixels drawn after them
    std::vector<Px> whole;                              // whole crosses of the image
    long lit;                                           // image pixels lit in all
};

TEST(WindowShrink, StarsStayWholeCrossesInTheImage) {
    // 300 x 225: each image pixel is 8/3 picture pixels across; picture
    // (400, 300) lands on image (150, 112).
    const PreviewCase CASES[] = {
        {"one cross, at its place", {{{400, 300}, 0x808080}}, {}, {{150, 112}}, 5},
        {"two whole in the picture, one place in the image: the second two pixels aside",
         {{{400, 300}, 0x808080}, {{403, 300}, 0x404040}},
         {},
         {{150, 112}, {153, 112}},
         10},
        {"three in one spot: the third two pixels down, each whole",
         {{{400, 300}, 0x101010}, {{403, 300}, 0x202020}, {{400, 303}, 0x404040}},
         {},
         {{150, 112}, {153, 112}, {150, 115}},
         15},
        {"a cross cut by the picture's edge: its pixels, brightest of their blocks",
         {{{0, 300}, 0x707070}},
         {},
         {},
         2},
        {"a cross partly hidden by another grey: its pixels still lit",
         {{{200, 100}, 0x606060}},
         {{{200, 99}, 0x303030}},  // its top arm overdrawn
         {},
         3},
    };
    for (const PreviewCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const Layout l = layout_for(300, 225, PICTURE_FILL);
        TestImage image(l.image_w, l.image_h);
        begin_layout(record, l, image.memory(), picture_format(), true);
        TestPicture picture;
        for (const auto& [p, v] : c.crosses) {
            for (const auto& [dx, dy] : {Px{0, 0}, Px{-1, 0}, Px{1, 0}, Px{0, -1}, Px{0, 1}})
                if (p.first + dx >= 0 && p.second + dy >= 0) picture.at(p.first + dx, p.second + dy) = v;
        }
        for (const auto& [p, v] : c.pixels) picture.at(p.first, p.second) = v;
        scale_picture(picture.data(), TestPicture::pitch(), record);
        EXPECT_TRUE(picture.black());
        const auto lit = lit_in(image);
        EXPECT_EQ(static_cast<long>(lit.size()), c.lit);
        std::vector<Px> whole;
        for (int y = 0; y < image.h; ++y)
            for (int x = 0; x < image.w; ++x)
                if (whole_cross_at(image, x, y)) whole.push_back({x, y});
        std::vector<Px> want = c.whole;
        std::sort(want.begin(), want.end(), [](Px a, Px b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
        EXPECT_EQ(whole, want);
        // Every lit pixel is within two pixels of a star's place.
        for (const auto& [p, v] : lit) {
            bool near = false;
            for (const auto& [star, word] : c.crosses)
                near |= std::abs(p.first - star.first * 300 / 800) <= 3 && std::abs(p.second - star.second * 225 / 600) <= 3;
            EXPECT_TRUE(near) << "lit at " << p.first << ", " << p.second;
        }
        // The next frame is empty: the image is black again.
        scale_picture(picture.data(), TestPicture::pitch(), record);
        EXPECT_EQ(image.other_than(0), 0);
    }
}

// ---- several images, one pass ---------------------------------------------------

// A busy frame: crosses of many greys, some overlapping, some cut by the
// picture's edges, and lone pixels; different for each seed.
void busy_frame(TestPicture& picture, unsigned seed) {
    unsigned n = seed;
    auto next = [&n](unsigned range) {
        n = n * 1103515245u + 12345u;
        return (n >> 8) % range;
    };
    for (int i = 0; i < 800; ++i) {
        const int x = static_cast<int>(next(SCREEN_W)), y = static_cast<int>(next(SCREEN_H));
        const std::uint32_t grey = 0x010101u * (1 + next(255));
        for (const auto& [dx, dy] : {Px{0, 0}, Px{-1, 0}, Px{1, 0}, Px{0, -1}, Px{0, 1}})
            if (x + dx >= 0 && x + dx < SCREEN_W && y + dy >= 0 && y + dy < SCREEN_H) picture.at(x + dx, y + dy) = grey;
    }
    for (int i = 0; i < 40; ++i) picture.at(static_cast<int>(next(SCREEN_W)), static_cast<int>(next(SCREEN_H))) = 0x0A0A0A;
}

struct Window {
    int w, h;
    PictureScaling scaling;
};

// Two images fed each frame by one pass hold, frame after frame, what each
// holds when it is fed alone: neither is left stale or black by the other,
// whatever their sizes, factors or shrinks.
TEST(WindowImages, TwoFedByOnePassEachAsIfAlone) {
    const std::pair<Window, Window> CASES[] = {
        {{1920, 1080, PICTURE_FILL}, {1920, 1080, PICTURE_FILL}},
        {{1920, 1080, PICTURE_FILL}, {1280, 1024, PICTURE_FILL}},
        {{3840, 2160, PICTURE_FILL}, {1920, 1080, PICTURE_WHOLE}},
        {{300, 225, PICTURE_FILL}, {2560, 1440, PICTURE_FILL}},
        {{152, 112, PICTURE_FILL}, {300, 225, PICTURE_WHOLE}},
        {{800, 600, PICTURE_WHOLE}, {799, 600, PICTURE_FILL}},
    };
    static WindowImage pair[2];
    constexpr unsigned FRAMES = 3;
    for (const auto& [a, b] : CASES) {
        SCOPED_TRACE(std::to_string(a.w) + " x " + std::to_string(a.h) + " and " + std::to_string(b.w) + " x " +
                     std::to_string(b.h));
        const Window both[] = {a, b};
        // Each alone, frame by frame.
        std::vector<std::vector<std::uint32_t>> alone[2];
        for (int i = 0; i < 2; ++i) {
            const Layout l = layout_for(both[i].w, both[i].h, both[i].scaling);
            TestImage image(l.image_w, l.image_h);
            begin_layout(record, l, image.memory(), picture_format(), true);
            for (unsigned f = 1; f <= FRAMES; ++f) {
                TestPicture picture;
                busy_frame(picture, f);
                scale_picture(picture.data(), TestPicture::pitch(), record);
                alone[i].push_back(image.words);
            }
        }
        // Both in one pass.
        TestImage images[2] = {TestImage(1, 1), TestImage(1, 1)};
        for (int i = 0; i < 2; ++i) {
            const Layout l = layout_for(both[i].w, both[i].h, both[i].scaling);
            images[i] = TestImage(l.image_w, l.image_h);
            begin_layout(pair[i], l, images[i].memory(), picture_format(), true);
        }
        WindowImage* const records[] = {&pair[0], &pair[1]};
        for (unsigned f = 1; f <= FRAMES; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            TestPicture picture;
            busy_frame(picture, f);
            scale_picture(picture.data(), TestPicture::pitch(), records, 2);
            EXPECT_TRUE(picture.black());
            for (int i = 0; i < 2; ++i) EXPECT_TRUE(images[i].words == alone[i][f - 1]) << "image " << i + 1;
        }
    }
}

// At a whole factor the record tells what the last frame changed (the X
// saver sends just that as filled rectangles): the image before, with the
// blocks it unlit made black and those it lit filled, is the image after.
TEST(WindowImages, ChangedBlocksMakeTheNextImage) {
    for (const Window& window : {Window{2560, 1440, PICTURE_FILL}, Window{3840, 2160, PICTURE_FILL},
                                 Window{3840, 2160, PICTURE_WHOLE}}) {
        SCOPED_TRACE(std::to_string(window.w) + " x " + std::to_string(window.h));
        const Layout l = layout_for(window.w, window.h, window.scaling);
        TestImage image(l.image_w, l.image_h);
        begin_layout(record, l, image.memory(), picture_format(), true);
        for (unsigned f = 1; f <= 3; ++f) {
            std::vector<std::uint32_t> made = image.words;
            TestPicture picture;
            busy_frame(picture, f);
            scale_picture(picture.data(), TestPicture::pitch(), record);
            auto paint = [&](std::uint32_t index, std::uint32_t v) {
                const WindowRect r =
                    block_in_window(l, static_cast<int>(index % SCREEN_W), static_cast<int>(index / SCREEN_W));
                for (int y = r.y; y < r.y + r.h; ++y)
                    for (int x = r.x; x < r.x + r.w; ++x)
                        made[static_cast<std::size_t>(y - l.image_y) * image.stride + (x - l.image_x)] = v;
            };
            for (int i = 0; i < record.whole.unlit_count; ++i) paint(record.whole.unlit[i], 0);
            for (int i = 0; i < record.lit_count; ++i) paint(record.lit[i], record.whole.lit_pixel[i]);
            EXPECT_TRUE(made == image.words) << "frame " << f;
        }
    }
}

// The changed area takes in every pixel of the window a frame changed, at a
// whole factor and shrunk, and is no larger than the changes' own bounds.
TEST(WindowImages, ChangedAreaIsTheBoundsOfTheChange) {
    for (const Window& window : {Window{1920, 1080, PICTURE_FILL}, Window{800, 600, PICTURE_WHOLE},
                                 Window{300, 225, PICTURE_FILL}}) {
        SCOPED_TRACE(std::to_string(window.w) + " x " + std::to_string(window.h));
        const Layout l = layout_for(window.w, window.h, window.scaling);
        TestImage image(l.image_w, l.image_h);
        begin_layout(record, l, image.memory(), picture_format(), true);
        for (unsigned f = 1; f <= 3; ++f) {
            const std::vector<std::uint32_t> before = image.words;
            TestPicture picture;
            if (f < 3) picture.at(100 * f, 50 * f) = 0x404040;  // frame 3 is black: only the last pixel unlit
            if (f == 2) cross(picture, 700, 500, 0x808080);
            scale_picture(picture.data(), TestPicture::pitch(), record);
            int x0 = window.w, y0 = window.h, x1 = -1, y1 = -1;
            for (int y = 0; y < image.h; ++y)
                for (int x = 0; x < image.w; ++x)
                    if (image.at(x, y) != before[static_cast<std::size_t>(y) * image.stride + x]) {
                        x0 = std::min(x0, x + l.image_x), x1 = std::max(x1, x + l.image_x);
                        y0 = std::min(y0, y + l.image_y), y1 = std::max(y1, y + l.image_y);
                    }
            const WindowRect& c = record.changed;
            EXPECT_EQ(std::vector<int>({c.x, c.y, c.x + c.w - 1, c.y + c.h - 1}), std::vector<int>({x0, y0, x1, y1}))
                << "frame " << f;
        }
    }
}

// ---- put pacing -----------------------------------------------------------------

TEST(WindowPacing, FirstAtOnceThenOnePerFrameTimeAndTheLastAlways) {
    struct Step {
        Uint32 now;
        bool last;
        bool put;
    };
    const Step STEPS[] = {
        {100, false, true},   // the first
        {108, false, false},  // 8 ms on
        {115, false, false},
        {116, false, true},   // FRAME_MS on
        {120, true, true},    // the last, however soon
    };
    PutPacing pacing = {};
    for (const Step& s : STEPS) {
        SCOPED_TRACE("tick " + std::to_string(s.now));
        EXPECT_EQ(put_due(pacing, s.now, s.last), s.put);
        if (s.put) note_put(pacing, s.now);
    }
}

}  // namespace
