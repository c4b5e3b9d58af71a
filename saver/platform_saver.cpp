// SPDX-License-Identifier: Zlib
// The screensaver's platform table: the shell's 800 x 600 picture, the
// clocks, the end of the run, and each frame shown through the X session
// (x_session.h) at the layout the scaling (scaling.h) gives.
#include "platform_saver.h"

#include "process_end.h"
#include "scaling.h"
#include "x_session.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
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

// The frame rate drawn in a corner with --fps: frames over each second.
constexpr Uint32 RATE_MS = 1000;

struct SaverState {
    SaverRun run;
    Layout layout;      // the layout of the image, once there is one
    bool have_image;    // there is an image, of that layout
    bool in_image;      // the picture's pixels are the shared image's own
    Uint32 frames;      // frames the shell has shown so far
    bool put_once;      // a picture has gone into the window
    Uint32 last_put;    // when, in ticks
    Uint32 rate_start, rate_frames;  // the frame rate's second so far
    char rate[32];      // the frame rate's line
    timespec start;     // of the millisecond clock
};

SaverState state;

// ---- the ends -----------------------------------------------------------------

// The daemon ends a saver with SIGTERM, a terminal with SIGINT or SIGHUP,
// and each expects the process to die by the signal, as every hack does:
// XScreenSaver logs any other end as abnormal. The saver writes nothing and
// holds nothing that outlives the process (the shared segment is marked for
// removal as soon as it is made), so there is nothing to undo first, and the
// signal's own default action ends it at once, wherever the main line is,
// even inside an Xlib call waiting on a server that no longer answers. They
// are set to it here whatever the parent left them at (a shell's background
// job ignores SIGINT, nohup SIGHUP).
void set_signal_dispositions() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) set_signal(s, SIG_DFL);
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
    const Layout l = layout_for(window_w, window_h, state.run.scaling);
    bool shared = false;
    const ImageMemory image = new_image(l.image_w, l.image_h, &shared);

    // The frame just drawn moves to wherever the next ones are drawn: into
    // the shared image itself when the window takes the picture's own
    // format at 1x, so that showing a frame copies nothing.
    const char* const drawn = static_cast<const char*>(screen.pixels);
    const int drawn_pitch = screen.pitch;
    const bool in_image = shared && l.scale == 1 && l.image_w == SCREEN_W && l.image_h == SCREEN_H &&
                          session_format().same;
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
    paint_around(l.image_x, l.image_y, l.image_w, l.image_h);
}

// ---- the platform's calls ---------------------------------------------------

time_t saver_clock() { return std::time(nullptr); }
unsigned saver_seed() { return state.run.seed; }

SDL_Surface* saver_open(const char* caption) {
    open_window(caption, state.run.show_fps);
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool saver_quit_requested() {
    const WindowState& w = read_events();
    return w.gone || w.ending || (state.run.frames && state.frames >= state.run.frames);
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

// The frame rate's line, new each second: the frames the shell has shown
// (the demo's own frame rate, as its report counts), not the pictures put.
void count_rate(Uint32 now) {
    ++state.rate_frames;
    const Uint32 elapsed = now - state.rate_start;
    if (elapsed < RATE_MS && state.rate[0]) return;
    if (elapsed >= RATE_MS) {
        std::snprintf(state.rate, sizeof state.rate, "FPS: %-8.1f",
                      static_cast<double>(state.rate_frames) * 1000.0 / elapsed);
        state.rate_start = now;
        state.rate_frames = 0;
    } else {
        std::snprintf(state.rate, sizeof state.rate, "FPS: %-8s", "-");
    }
}

// Shows the frame, and leaves the picture black for the next: the pass that
// finds its lit pixels blackens them as it goes, and a picture drawn in the
// shared image itself is cleared once the server has drawn it. The shell
// shows a frame about every 8 ms (every other pass skips its wait), which
// the window cannot show and the X server would copy in vain, so a picture
// goes into the window at most once per FRAME_MS, a display refresh; the
// frames between are drawn as ever and dropped. The last frame a --frames
// run asked for is always put.
void saver_present(SDL_Surface*) {
    ++state.frames;
    const Uint32 now = saver_ticks();
    if (state.run.show_fps) count_rate(now);
    const WindowState& w = window_state();
    const bool last = state.run.frames && state.frames >= state.run.frames;
    const bool due = !state.put_once || now - state.last_put >= FRAME_MS || last;
    if (w.gone || !due) {
        if (state.in_image || !state.have_image) clear_picture();
        else drop_picture(static_cast<Uint32*>(screen.pixels), screen.pitch);
        return;
    }
    if (!state.have_image || state.layout.window_w != w.w || state.layout.window_h != w.h)
        relayout(w.w, w.h);
    else if (w.exposed)
        paint_around(state.layout.image_x, state.layout.image_y, state.layout.image_w, state.layout.image_h);
    if (!state.in_image) scale_picture(static_cast<Uint32*>(screen.pixels), screen.pitch);
    put_image(state.layout.image_x, state.layout.image_y);
    if (state.run.show_fps) draw_text(state.rate);
    state.put_once = true;
    state.last_put = now;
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
