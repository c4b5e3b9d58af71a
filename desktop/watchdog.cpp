// SPDX-License-Identifier: Zlib
// The desktop's watchdog (watchdog.h): one thread that waits for the next
// time limit, a quit signal or an event of the demo's windows, and ends the
// process when one says the run cannot go on.
#include "watchdog.h"

#include "process_end.h"

// SDL's window information, and with it Xlib's declarations.
#include <SDL_syswm.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

using Clock = std::chrono::steady_clock;

// ---- the time limits --------------------------------------------------------
//
// Opening the display (SDL_Init and SDL_SetVideoMode): sdl12-compat makes
// about 200 round trips to the X server before its screen is up, the classic
// SDL 1.2 about 70 (counted through a relay that delays every byte). 60
// seconds is then time enough for a display with a round trip of 300 ms (the
// far side of the world) on sdl12-compat and of 850 ms (a satellite link) on
// the classic library; a server that has not let the screen open by then is
// taken for one that never will. SIGINT and SIGTERM end the wait sooner.
//
// Shutting down (showing the cursor again and SDL_Quit): SDL has shut down
// within a fifth of a second when the display answers, and the exit-time
// SDL_Quit returns at once after a normal run and, after an SDL failure,
// closes a display that is still there; 2 seconds leave room for a slow one.
//
// After SIGINT or SIGTERM: the run ends, the report is written and SDL shuts
// down within a fifth of a second when the display answers (0.17 s measured
// on sdl12-compat on a busy machine), so a run that has not ended within
// 1 second waits on a display that does not answer.
//
// Each limit's line is a printf format of its seconds and, after a signal,
// of the signal's name.
struct Limit {
    int seconds;
    const char* line;
};
constexpr Limit OPENING = {60, ".oO ( Oops: the display did not open within %d seconds )\n"};
constexpr Limit SHUTTING_DOWN = {2, ".oO ( Oops: SDL did not shut down within %d seconds )\n"};
constexpr Limit AFTER_QUIT_SIGNAL = {1, ".oO ( Oops: the run could not end normally within %d second of %s )\n"};

[[noreturn]] void end_past(const Limit& limit, const char* signal_name = "") {
    char line[128];  // longer than any of the lines
    const int length = std::snprintf(line, sizeof line, limit.line, limit.seconds, signal_name);
    end_with_line(line, static_cast<std::size_t>(length), 1);
}

// ---- the display's faults ---------------------------------------------------
//
// When the X server ends, or another client kills the demo's window (and
// with it the connection), the next Xlib call finds the connection closed and
// calls the I/O error handler. Xlib's own prints an "XIO: fatal IO error"
// line and calls exit(1), and the SDL_Quit that the demo registered with
// atexit then runs on the dead connection. The classic library forgets its
// display first and returns, but sdl12-compat's SDL 2 goes on to destroy its
// window and GL context there: it either waits in XIfEvent for an answer that
// never comes, spinning on the closed connection at full speed for good, or
// trips an assertion in libGLX and dumps core. So once SDL is up, the I/O
// error handler is this one: nothing can be shut down over a connection that
// is gone.
//
// Another client may also destroy the demo's window (XDestroyWindow, as
// `xdotool windowclose` does) and leave its connection open. SDL does not
// notice by itself: the classic SDL 1.2 full screen draws into a window of
// its own and keeps the managed one, which carries the caption, only for the
// window manager, so it draws on and keys no longer reach it; sdl12-compat's
// next frame names the window, and Xlib's default error handler prints its
// "X Error of failed request" text and exits. But SDL 2 sets X errors aside
// with a handler of its own around GL calls in every frame, and when it meets
// the destroyed window there first, Mesa's software renderer goes on to draw
// a frame of a size it never got, which takes seconds or crashes. So the
// watchdog hears of the windows' destruction itself, at once, on a connection
// of its own to the same server that asks only for their structure events. A
// window destroyed because its client was killed (`xkill`, `xdotool
// windowkill`) comes with SDL's connection closed, and the line then says
// so. And an X error that names one of the demo's windows, should SDL's
// connection bring one first, ends the demo with the same line; every other
// error goes to the handler that was there before (SDL's or Xlib's).
//
// Without X, the classic SDL 1.2 falls back to a text-mode driver (libcaca's,
// or aalib's where SDL has it) that draws on the terminal at standard
// output. When that output goes (a pipe whose reader has ended, as in
// `rotate_demo | head -c 100`, or a terminal hung up), the driver's writes
// fail (SIGPIPE is ignored) and it draws on at half a core for nobody. The
// display is gone as much as a dead X server is: the watchdog, told that the
// display is standard output, ends the demo when poll finds it closed.
constexpr char CONNECTION_LOST_LINE[] = ".oO ( Oops: the connection to the X display was lost )\n";
constexpr char WINDOW_LINE[] = ".oO ( Oops: the demo's window was destroyed )\n";
constexpr char TEXT_DISPLAY_LOST_LINE[] = ".oO ( Oops: the text display on standard output was lost )\n";
constexpr const char* TEXT_DRIVERS[] = {"caca", "aalib"};  // SDL 1.2's names

// Set once the screen is open, before either handler can read them.
Window demo_windows[3] = {};  // the drawn, full-screen and managed windows; 0: none
int sdl_connection = -1;      // SDL's connection to the server, whose windows they are
XErrorHandler former_error_handler = nullptr;

bool is_demo_window(XID resource) {
    return resource != 0 && std::find(std::begin(demo_windows), std::end(demo_windows), resource) !=
                                std::end(demo_windows);
}

int x_connection_lost(Display*) { end_with_line(CONNECTION_LOST_LINE, 1); }

int x_error(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        is_demo_window(error->resourceid))
        end_with_line(WINDOW_LINE, 1);
    return former_error_handler ? former_error_handler(display, error) : 0;
}

[[noreturn]] void end_for_a_destroyed_window() {
    pollfd sdl = {sdl_connection, POLLRDHUP, 0};
    if (poll(&sdl, 1, 0) == 1 && (sdl.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        end_with_line(CONNECTION_LOST_LINE, 1);
    end_with_line(WINDOW_LINE, 1);
}

// ---- what the watchdog and the demo's thread share ---------------------------

// The step under a time limit and what is watched of the display, set by
// the demo's thread. The watchdog runs on while exit handlers and static
// destructors run, so what it uses is never destroyed.
struct Watch {
    const Limit* step = nullptr;  // OPENING, SHUTTING_DOWN or none
    Clock::time_point step_ends;
    Display* watcher = nullptr;   // while the demo's X windows are watched
    bool text_output = false;     // while the display is standard output
};
std::mutex guard;
Watch watch;  // under guard
static_assert(std::is_trivially_destructible_v<std::mutex> && std::is_trivially_destructible_v<Watch>);

// The first SIGINT or SIGTERM taken, 0 before, set by the signal handler;
// and what wakes the watchdog to look again, -1 when there is no watchdog.
std::atomic<int> quit_signal = 0;
int wake_fd = -1;

void wake_the_watchdog() {
    const std::uint64_t one = 1;
    const ssize_t written = write(wake_fd, &one, sizeof one);
    static_cast<void>(written);  // a counter already set wakes it as well
}

// The step under a time limit from now, or none.
void set_step(const Limit* step) {
    const std::lock_guard hold(guard);
    watch.step = step;
    if (step) watch.step_ends = Clock::now() + std::chrono::seconds(step->seconds);
    wake_the_watchdog();
}

// ---- the watchdog -------------------------------------------------------------

// Takes every event the watching connection has brought; a demo window's
// destruction ends the demo while the windows are watched. A connection
// that has failed ends it through the I/O error handler.
void take_window_events(Display* watcher) {
    while (XPending(watcher) > 0) {
        XEvent event;
        XNextEvent(watcher, &event);
        if (event.type != DestroyNotify || !is_demo_window(event.xdestroywindow.window)) continue;
        const std::lock_guard hold(guard);
        if (watch.watcher) end_for_a_destroyed_window();
        return;  // SDL is shutting down and destroys its windows itself
    }
}

// Milliseconds to the deadline for poll, rounded up; -1 for none
// (time_point::max).
int poll_timeout(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// The watchdog's thread: each time it wakes, it ends the process if a time
// limit has passed, takes the window events, and waits for the next limit,
// wake-up, window event or loss of the text display. A quit signal's time
// runs from when the watchdog first sees it.
void* keep_watch(void*) {
    int signal_number = 0;
    Clock::time_point signal_ends = Clock::time_point::max();
    for (;;) {
        if (signal_number == 0 && quit_signal != 0) {
            signal_number = quit_signal;
            signal_ends = Clock::now() + std::chrono::seconds(AFTER_QUIT_SIGNAL.seconds);
        }
        Display* watcher;
        bool text_output;
        Clock::time_point deadline = signal_ends;
        {
            const std::lock_guard hold(guard);
            const Clock::time_point now = Clock::now();
            if (now >= signal_ends) end_past(AFTER_QUIT_SIGNAL, signal_number == SIGINT ? "SIGINT" : "SIGTERM");
            if (watch.step && now >= watch.step_ends) end_past(*watch.step);
            if (watch.step) deadline = std::min(deadline, watch.step_ends);
            watcher = watch.watcher;
            text_output = watch.text_output;
        }
        if (watcher) take_window_events(watcher);

        // Standard output is asked for no event: poll gives its error or
        // hang-up alone.
        pollfd fds[3] = {{wake_fd, POLLIN, 0},
                         {watcher ? ConnectionNumber(watcher) : -1, POLLIN, 0},
                         {text_output ? STDOUT_FILENO : -1, 0, 0}};
        poll(fds, 3, poll_timeout(deadline));
        std::uint64_t wakes;
        const ssize_t taken = read(wake_fd, &wakes, sizeof wakes);
        static_cast<void>(taken);
        if (fds[2].revents != 0) {
            const std::lock_guard hold(guard);
            if (watch.text_output) end_with_line(TEXT_DISPLAY_LOST_LINE, 1);
        }
    }
}

// ---- SIGINT and SIGTERM ---------------------------------------------------------
//
// Both SDL runtimes turn SIGINT and SIGTERM into a quit event, but only once
// their event queue is up, and only for the next SDL_PollEvent to find: a
// demo waiting on a display that does not answer (in SDL_Init's
// XOpenDisplay, a flip, SDL_Quit) never gets there. So the demo takes the two
// signals itself from before SDL_Init: a signal is a quit request that the
// frame loop finds before asking SDL for events, and the watchdog gives the
// run its time to end from then on. SDL leaves a handler it finds in place.
// A signal that the demo was started with ignored (a background job) stays
// ignored, as SDL would leave it; one it was started with blocked (a mask
// handed down by whatever started it) is let through, as otherwise it
// would wait for good.
void quit_signal_arrived(int signal_number) {
    int none = 0;
    if (!quit_signal.compare_exchange_strong(none, signal_number)) return;
    const int saved_errno = errno;
    wake_the_watchdog();
    errno = saved_errno;
}

}  // namespace

// The X connection is a socket. A write to it after the server has gone can
// raise SIGPIPE, which by default ends the demo at once without a word, in
// whichever thread of SDL or of the graphics driver wrote. Ignored, the
// write fails instead and the I/O error handler takes over. The demo has no
// other pipe or socket; a closed standard error only loses the error line.
//
// Xlib is made safe for the watchdog's thread before SDL makes its first
// call (libX11 1.8 does so by itself when it is loaded). Without a thread
// (the system refused one) the demo runs without limits and watches nothing
// of its display.
void watch_opening() {
    set_signal(SIGPIPE, SIG_IGN);
    XInitThreads();
    sigset_t quit_signals;
    sigemptyset(&quit_signals);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        if (signal_ignored(signal_number)) continue;
        set_signal(signal_number, quit_signal_arrived, SA_RESTART);
        sigaddset(&quit_signals, signal_number);
    }
    // Before any other thread starts, so that SDL's threads have them
    // unblocked too; the watchdog blocks every signal itself.
    pthread_sigmask(SIG_UNBLOCK, &quit_signals, nullptr);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) return;
    // The watchdog takes no signal, so none interrupts its wait.
    sigset_t all, former;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &former);
    pthread_t watchdog;
    const bool started = pthread_create(&watchdog, nullptr, keep_watch, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
    if (!started) {
        close(wake_fd);
        wake_fd = -1;
        return;
    }
    pthread_detach(watchdog);
    set_step(&OPENING);
}

void watch_sdl_started() { XSetIOErrorHandler(x_connection_lost); }

// Without a screen there is nothing to watch: the demo ends with SDL's
// failure. The watching connection opens within the opening time; a window
// already gone ends the demo there, through x_error.
void watch_open(SDL_Surface* screen) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    char driver[16];
    if (screen && SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        Display* sdl_display = info.info.x11.display;
        demo_windows[0] = info.info.x11.window;
        demo_windows[1] = info.info.x11.fswindow;  // 0 on sdl12-compat, which has only the one window
        demo_windows[2] = info.info.x11.wmwindow;
        sdl_connection = ConnectionNumber(sdl_display);
        former_error_handler = XSetErrorHandler(x_error);
        Display* watcher = wake_fd >= 0 ? XOpenDisplay(DisplayString(sdl_display)) : nullptr;
        if (watcher) {
            for (const Window w : demo_windows)
                if (w) XSelectInput(watcher, w, StructureNotifyMask);
            XSync(watcher, False);
            const std::lock_guard hold(guard);
            watch.watcher = watcher;
        }
    } else if (screen && SDL_VideoDriverName(driver, sizeof driver)) {
        const std::lock_guard hold(guard);
        watch.text_output = std::any_of(std::begin(TEXT_DRIVERS), std::end(TEXT_DRIVERS),
                                        [&](const char* name) { return std::strcmp(driver, name) == 0; });
    }
    set_step(nullptr);
}

// SDL destroys its windows and gives the terminal back as it shuts down:
// the display is no longer watched.
void watch_shutting_down() {
    {
        const std::lock_guard hold(guard);
        watch.watcher = nullptr;
        watch.text_output = false;
        if (watch.step == &SHUTTING_DOWN) return;
    }
    set_step(&SHUTTING_DOWN);
}

void watch_shut_down() { set_step(nullptr); }

bool quit_signal_taken() { return quit_signal != 0; }
