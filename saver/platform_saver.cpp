// SPDX-License-Identifier: Zlib
// The screensaver's platform table: the shell's 800 x 600 picture, the
// clocks, the end of the run, and each frame shown through the X session
// (x_session.h) as the picture-in-a-window room (window/) lays it out and
// paces it.
#include "platform_saver.h"

#include "monotonic_clock.h"
#include "pacing.h"
#include "window_image.h"
#include "window_platform.h"
#include "x_session.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// The shell's screen: 800 x 600, 32 bits, red at bit 16, green at 8, blue at
// 0, the demos' display format. Its pixels are this static picture, or, when
// the window takes that very format at 1x through shared memory, the shared
// image itself: showing a frame then copies nothing.
Uint32 picture[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

// The plan's last frame, kept while it stays in the window, so that a
// window that changes size meanwhile gets it laid out anew.
Uint32 held[SCREEN_W * SCREEN_H];

// The window's image and what the scaling keeps of it.
WindowImage image;

// From this factor on a frame's changed blocks go to the server as filled
// rectangles rather than as the whole image: at 4x (3840 x 2160) the image
// is 27 MB a put for a few thousand lit blocks. At 2x the image costs the
// server no more than the rectangles.
constexpr int FILL_FROM_SCALE = 3;

struct SaverState {
    SaverRun run;
    bool have_image;    // there is an image, of image.layout
    bool in_image;      // the picture's pixels are the shared image's own
    bool image_shown;   // the window shows the image as it was last put or filled
    bool holding;       // the plan's last frame is in the window
    PutPacing pacing;
    FrameRateLine rate;
    const char* rate_text;  // the frame rate's line, with --fps
    timespec start;     // of the millisecond clock
};

SaverState state;

// ---- the image ------------------------------------------------------------------

void copy_picture(char* to, int to_pitch, const char* from, int from_pitch) {
    for (int y = 0; y < SCREEN_H; ++y)
        std::memcpy(to + static_cast<long>(y) * to_pitch, from + static_cast<long>(y) * from_pitch, SCREEN_W * 4);
}

void clear_picture() {
    for (int y = 0; y < SCREEN_H; ++y)
        std::memset(static_cast<char*>(screen.pixels) + static_cast<long>(y) * screen.pitch, 0, SCREEN_W * 4);
}

// Makes the image for the window's present size, keeping the frame drawn
// so far. Runs when the size changes, never otherwise.
void relayout(int window_w, int window_h) {
    const Layout l = layout_for(window_w, window_h, state.run.scaling);
    bool shared = false;
    const ImageMemory memory = new_image(l.image_w, l.image_h, &shared);

    // The frame just drawn moves to wherever the next ones are drawn: into
    // the shared image itself when the window takes the picture's own
    // format at 1x, so that showing a frame copies nothing.
    const bool in_image = shared && l.scale == 1 && l.image_w == SCREEN_W && l.image_h == SCREEN_H &&
                          session_format().same;
    char* const next = in_image ? memory.data : reinterpret_cast<char*>(picture);
    const int next_pitch = in_image ? memory.bytes_per_line : SCREEN_W * 4;
    if (next != screen.pixels) copy_picture(next, next_pitch, static_cast<const char*>(screen.pixels), screen.pitch);
    screen.pixels = next;
    screen.pitch = next_pitch;

    use_new_image();  // drops the former one, which the frame may have been drawn in
    state.have_image = true;
    state.in_image = in_image;
    state.image_shown = false;
    begin_layout(image, l, memory, session_format(), !in_image);
    paint_around(l.image_x, l.image_y, l.image_w, l.image_h);
}

// Puts the frame on the screen into the window as it is now, and leaves
// the picture black.
void show_frame(const WindowState& w) {
    const Layout& l = image.layout;
    if (!state.have_image || l.window_w != w.w || l.window_h != w.h) {
        relayout(w.w, w.h);
    } else if (w.exposed) {
        paint_around(l.image_x, l.image_y, l.image_w, l.image_h);
        state.image_shown = false;
    }
    if (!state.in_image) scale_picture(static_cast<Uint32*>(screen.pixels), screen.pitch, image);
    if (state.image_shown && image.layout.scale >= FILL_FROM_SCALE) {
        fill_changed_blocks(image);
    } else {
        put_image(image.layout.image_x, image.layout.image_y);
        state.image_shown = true;
    }
    if (state.rate_text) draw_text(state.rate_text);
    if (state.in_image) clear_picture();
}

// ---- the platform's calls ---------------------------------------------------

SDL_Surface* saver_open(const char* caption) {
    open_window(caption, state.run.show_fps);
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool saver_quit_requested() {
    const WindowState& w = read_events();
    return w.gone || w.ending;
}

Uint32 saver_ticks() { return monotonic_ms_since(state.start); }

void saver_wait(Uint32 ms) {
    timespec until = monotonic_now();
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Puts the frame into the window when it is due (pacing.h), else drops it;
// leaves the picture black either way: the pass that finds its lit pixels
// blackens them as it goes, and a picture drawn in the shared image itself
// is cleared once the server has drawn it.
void saver_present(SDL_Surface*, Uint32, bool last) {
    const Uint32 now = saver_ticks();
    if (state.run.show_fps) state.rate_text = count_frame(state.rate, now);
    const WindowState& w = window_state();
    if (w.gone || !put_due(state.pacing, now, last)) {
        if (state.in_image || !state.have_image) clear_picture();
        else drop_picture(static_cast<Uint32*>(screen.pixels), screen.pitch);
        return;
    }
    if (last) {
        copy_picture(reinterpret_cast<char*>(held), SCREEN_W * 4, static_cast<const char*>(screen.pixels),
                     screen.pitch);
        state.holding = true;
    }
    show_frame(w);
    note_put(state.pacing, now);
}

// After the plan's last frame the window keeps it, laid out again for a new
// size and put again where it was uncovered, until the saver is ended as
// ever: its window destroyed or, its own, a key or its close button; or a
// signal, whose default action ends the process wherever it waits.
void saver_close() {
    while (state.holding) {
        const WindowState& w = wait_for_events();
        if (w.gone || w.ending) break;
        const Layout& l = image.layout;
        if (w.exposed || l.window_w != w.w || l.window_h != w.h) {
            copy_picture(static_cast<char*>(screen.pixels), screen.pitch, reinterpret_cast<const char*>(held),
                         SCREEN_W * 4);
            state.image_shown = false;  // all of it again, not only what changed
            show_frame(w);
        }
    }
    close_x_session();
}

}  // namespace

SaverOpen open_saver(const SaverRun& run, char* error, std::size_t error_size) {
    state = {};
    state.run = run;
    const SaverOpen opened = open_x_session(run.program, run.target, run.window, error, error_size);
    if (opened != SAVER_OPENED) return opened;
    set_up_screen(screen, screen_format, picture);
    state.start = monotonic_now();
    return SAVER_OPENED;
}

DemoPlatform saver_platform() {
    // open, quit_requested, ticks, wait, present, close
    return window_platform({saver_open, saver_quit_requested, saver_ticks, saver_wait, saver_present, saver_close});
}
