// SPDX-License-Identifier: Zlib
// windows_screen_check: what a Windows screensaver put on the X screen (Wine
// on Xvfb), read back as xwd reads it, kept as a PNG for a person to look
// at, and checked for tools/windows-test:
//   windows_screen_check SHOT.png frame DEMO SEED FRAME fill|whole [X Y W H]...
//     the screen shows the demo's frame FRAME of SEED, as the offscreen run
//     (the renderer's frames) draws it, on each monitor given (default: one,
//     the whole screen) at the whole factor the scaling gives the monitor's
//     size, centred, each pixel a k x k block, black around and wherever no
//     monitor is; a monitor smaller than the picture shows it shrunk as
//     window/window_image.h shrinks it, whose own tests say what that is;
//     prints each monitor's factor and lit rows' span
//   windows_screen_check SHOT.png outside X Y W H
//     no grey pixel (a star's) on the screen outside that rectangle
// Status 0 when the check holds, 1 when it does not (with a line saying
// where), 2 for a bad command line or no display.
#include "demo_list.h"
#include "platform_offscreen.h"
#include "window_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, rows top first
};

bool grab(Shot& shot) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    shot.w = a.width;
    shot.h = a.height;
    shot.rgb.resize(static_cast<std::size_t>(shot.w) * shot.h);
    // The test's servers are TrueColor, red, green and blue at 16, 8 and 0.
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x)
            shot.rgb[static_cast<std::size_t>(y) * shot.w + x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
    XDestroyImage(image);
    XCloseDisplay(d);
    return true;
}

bool write_png(const char* path, const Shot& shot) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shot.w), static_cast<png_uint_32>(shot.h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(shot.w) * 3);
    for (int y = 0; y < shot.h; ++y) {
        for (int x = 0; x < shot.w; ++x) {
            const std::uint32_t v = shot.rgb[static_cast<std::size_t>(y) * shot.w + x];
            row[x * 3] = static_cast<png_byte>(v >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(v >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// The offscreen run's frame, kept as it is shown.
struct Wanted {
    Uint32 frame;
    std::vector<std::uint32_t> pixels;
};

bool keep_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    Wanted& wanted = *static_cast<Wanted*>(context);
    if (frame == wanted.frame) {
        const auto* p = static_cast<const std::uint32_t*>(screen->pixels);
        wanted.pixels.assign(p, p + SCREEN_W * SCREEN_H);
    }
    return true;
}

bool grey_star(std::uint32_t v) {
    const std::uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
    return v != 0 && r == g && g == b;
}

struct Rect {
    int x, y, w, h;
};

int check_frame(const Shot& shot, const DemoEntry& demo, unsigned seed, Uint32 frame, bool whole,
                const std::vector<Rect>& monitors) {
    Wanted wanted{frame, {}};
    run_offscreen(*demo.hooks, seed, frame, keep_frame, &wanted);
    // What each screen pixel should be: black, unless a monitor's picture
    // covers it.
    std::vector<std::uint32_t> want(shot.rgb.size(), 0u);
    for (const Rect& m : monitors) {
        // The factor: the largest whose picture fits ("whole"), or the
        // smallest whose picture reaches across the monitor's width or its
        // height, and at least 1 and at most 8 either way.
        const int fits = std::min(m.w / SCREEN_W, m.h / SCREEN_H);
        const int reaches = std::min((m.w + SCREEN_W - 1) / SCREEN_W, (m.h + SCREEN_H - 1) / SCREEN_H);
        const bool shrunk = m.w < SCREEN_W || m.h < SCREEN_H;
        const int k = shrunk ? 0 : std::min(whole ? fits : reaches, 8);
        int x0 = m.x + (m.w - SCREEN_W * k) / 2, y0 = m.y + (m.h - SCREEN_H * k) / 2;
        std::vector<std::uint32_t> small;  // shrunk: the picture as the scaling makes it
        int small_w = 0, small_h = 0;
        if (shrunk) {
            const Layout l = layout_for(m.w, m.h, whole ? PICTURE_WHOLE : PICTURE_FILL);
            small_w = l.image_w;
            small_h = l.image_h;
            small.assign(static_cast<std::size_t>(small_w) * small_h, 0u);
            static WindowImage record;
            begin_layout(record, l, {reinterpret_cast<char*>(small.data()), small_w, small_h, small_w * 4},
                         picture_format(), true);
            std::vector<std::uint32_t> frame_copy = wanted.pixels;
            scale_picture(frame_copy.data(), SCREEN_W * 4, record);
            x0 = m.x + l.image_x;
            y0 = m.y + l.image_y;
        }
        int top = -1, bottom = -1;
        for (int y = std::max(m.y, 0); y < std::min(m.y + m.h, shot.h); ++y)
            for (int x = std::max(m.x, 0); x < std::min(m.x + m.w, shot.w); ++x) {
                const int px = x - x0, py = y - y0;
                if (shrunk && px >= 0 && py >= 0 && px < small_w && py < small_h)
                    want[static_cast<std::size_t>(y) * shot.w + x] = small[static_cast<std::size_t>(py) * small_w + px];
                else if (!shrunk && px >= 0 && py >= 0 && px < SCREEN_W * k && py < SCREEN_H * k)
                    want[static_cast<std::size_t>(y) * shot.w + x] =
                        wanted.pixels[(py / k) * SCREEN_W + px / k] & 0xFFFFFFu;
                if (shot.rgb[static_cast<std::size_t>(y) * shot.w + x] != 0) {
                    if (top < 0) top = y - m.y;
                    bottom = y - m.y;
                }
            }
        if (shrunk)
            std::printf("%d x %d shrunk to %d x %d at (%d, %d); lit rows %d to %d of %d\n", m.w, m.h, small_w, small_h,
                        x0 - m.x, y0 - m.y, top, bottom, m.h);
        else
            std::printf("%d x %d at %dx, picture at (%d, %d); lit rows %d to %d of %d\n", m.w, m.h, k, x0 - m.x,
                        y0 - m.y, top, bottom, m.h);
    }
    long wrong = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (shot.rgb[i] != want[i] && wrong++ == 0) first = i;
    if (wrong == 0) return 0;
    std::printf("%ld pixels differ from %s frame %u of seed %u, the first at (%d, %d): 0x%06x, not 0x%06x\n", wrong,
                demo.name, static_cast<unsigned>(frame), seed, static_cast<int>(first % shot.w),
                static_cast<int>(first / shot.w), shot.rgb[first], want[first]);
    return 1;
}

int check_outside(const Shot& shot, int rx, int ry, int rw, int rh) {
    long outside = 0, inside = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            if (!grey_star(shot.rgb[static_cast<std::size_t>(y) * shot.w + x])) continue;
            if (x >= rx && y >= ry && x < rx + rw && y < ry + rh) ++inside;
            else ++outside;
        }
    std::printf("star pixels: %ld inside the %d x %d rectangle at (%d, %d), %ld outside\n", inside, rw, rh, rx, ry,
                outside);
    return outside == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: windows_screen_check SHOT.png frame DEMO SEED FRAME fill|whole [X Y W H]...\n"
                 "       windows_screen_check SHOT.png outside X Y W H\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const bool frame_check = std::strcmp(argv[2], "frame") == 0 && argc >= 7 && (argc - 7) % 4 == 0;
    const bool outside_check = std::strcmp(argv[2], "outside") == 0 && argc == 7;
    const DemoEntry* demo = frame_check ? find_demo(argv[3]) : nullptr;
    if ((!frame_check && !outside_check) || (frame_check && !demo)) return usage();
    Shot shot;
    if (!grab(shot)) {
        std::fprintf(stderr, "windows_screen_check: cannot read the screen of display '%s'\n", XDisplayName(nullptr));
        return 2;
    }
    if (!write_png(argv[1], shot)) {
        std::fprintf(stderr, "windows_screen_check: cannot write %s\n", argv[1]);
        return 2;
    }
    if (frame_check) {
        std::vector<Rect> monitors;
        for (int i = 7; i + 3 < argc; i += 4)
            monitors.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
        if (monitors.empty()) monitors.push_back({0, 0, shot.w, shot.h});
        return check_frame(shot, *demo, static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)),
                           static_cast<Uint32>(std::strtoul(argv[5], nullptr, 10)), std::strcmp(argv[6], "whole") == 0,
                           monitors);
    }
    return check_outside(shot, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
}
