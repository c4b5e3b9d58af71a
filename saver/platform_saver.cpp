// SPDX-License-Identifier: Zlib
// The screensaver's platform table: the shell's 800 x 600 picture, the
// clocks, the end of the run, and each frame shown through the X session
// (x_session.h) at the layout the scaling (scaling.h) gives.
#include "platform_saver.h"

#include "process_end.h"
#include "scaling.h"
#include "x_session.h"

#include <signal.h>
#include <unistd.h>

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

struct SaverState {
    SaverRun run;
    Layout layout;      // the layout of the image, once there is one
    bool have_image;    // there is an image, of that layout
    bool in_image;      // the picture's pixels are the shared image's own
    Uint32 shown;       // frames shown so far
    timespec start;     // of the millisecond clock
};

SaverState state;

// ---- the ends -----------------------------------------------------------------

// The daemon ends a saver with SIGTERM, a terminal with SIGINT or SIGHUP.
// The saver writes nothing and holds nothing that outlives the process (the
// shared segment is marked for removal as soon as it is made), so the end is
// immediate, wherever the main line is, even inside an Xlib call waiting on
// a server that no longer answers.
void end_quietly(int) { _exit(0); }

void set_signal_dispositions() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) set_signal(s, end_quietly);
    // A write to a closed connection fails instead of ending the process
    // without a word; Xlib's I/O error handler then tells.
    set_signal(SIGPIPE, SIG_IGN);
    sigset_t ends;
    sigemptyset(&ends);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&ends, s);
    sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}

// ---- the image ------------------------------------------------------------------

void clear_picture() {
    for (int y = 0; y < SCREEN_H; ++y)
        std::memset(static_cast<char*>(screen.pixels) + static_cast<long>(y) * screen.pitch, 0, SCREEN_W * 4);
}

// Makes the image for the window's present size, keeping the frame drawn
// so far. Runs when the size changes, never otherwise.
void relayout(int window_w, int window_h) {
    const Layout l = layout_for(window_w, window_h);
    bool shared = false;
    const ImageMemory image = new_image(l.w, l.h, &shared);

    // The frame just drawn moves to wherever the next ones are drawn: into
    // the shared image itself when the window takes the picture's own
    // format at 1x, so that showing a frame copies nothing.
    const char* const drawn = static_cast<const char*>(screen.pixels);
    const int drawn_pitch = screen.pitch;
    const bool in_image = shared && l.scale == 1 && session_format().same;
    char* const next = in_image ? image.data : reinterpret_cast<char*>(picture);
    const int next_pitch = in_image ? image.bytes_per_line : SCREEN_W * 4;
    if (next != drawn)
        for (int y = 0; y < SCREEN_H; ++y)
            std::memcpy(next + static_cast<long>(y) * next_pitch, drawn + static_cast<long>(y) * drawn_pitch,
                        SCREEN_W * 4);
    screen.pixels = next;
    screen.pitch = next_pitch;

    use_new_image();  // drops the former one, which the frame may have been drawn in
    state.layout = l;
    state.have_image = true;
    state.in_image = in_image;
    begin_layout(l, image, session_format(), !in_image);
    paint_around(l.x, l.y, l.w, l.h);
}

// ---- the platform's calls ---------------------------------------------------

time_t saver_clock() { return std::time(nullptr); }
unsigned saver_seed() { return state.run.seed; }

SDL_Surface* saver_open(const char* caption) {
    open_window(caption);
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool saver_quit_requested() {
    const WindowState& w = read_events();
    return w.gone || w.ending || (state.run.frames && state.shown >= state.run.frames);
}

Uint32 saver_ticks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = (now.tv_sec - state.start.tv_sec) * 1000LL + (now.tv_nsec - state.start.tv_nsec) / 1000000;
    return static_cast<Uint32>(ms);
}

void saver_wait(Uint32 ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Puts the picture into the window, and leaves it black: the pass that finds
// its lit pixels blackens them as it goes, and a picture drawn in the shared
// image itself is cleared once the server has drawn it.
void saver_present(SDL_Surface*) {
    const WindowState& w = window_state();
    if (w.gone) {
        clear_picture();
        return;
    }
    if (!state.have_image || state.layout.window_w != w.w || state.layout.window_h != w.h)
        relayout(w.w, w.h);
    else if (w.exposed)
        paint_around(state.layout.x, state.layout.y, state.layout.w, state.layout.h);
    if (!state.in_image) scale_picture(static_cast<Uint32*>(screen.pixels), screen.pitch);
    put_image(state.layout.x, state.layout.y);
    ++state.shown;
    if (state.in_image) clear_picture();
}

}  // namespace

SaverOpen open_saver(const SaverRun& run, char* error, std::size_t error_size) {
    state = {};
    state.run = run;
    set_signal_dispositions();
    const SaverOpen opened = open_x_session(run, error, error_size);
    if (opened != SAVER_OPENED) return opened;
    set_up_screen(screen, screen_format, picture);
    clock_gettime(CLOCK_MONOTONIC, &state.start);
    return SAVER_OPENED;
}

DemoPlatform saver_platform() {
    return DemoPlatform{
        .clock = saver_clock,
        .seed = saver_seed,
        .open = saver_open,
        .quit_requested = saver_quit_requested,
        .lock = nullptr,  // the picture is the saver's own memory
        .unlock = nullptr,
        .ticks = saver_ticks,
        .wait = saver_wait,
        .present = saver_present,
        .open_report = nullptr,  // a screensaver writes no file
        .close_report = nullptr,
        .close = close_x_session,
    };
}
