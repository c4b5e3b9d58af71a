// SPDX-License-Identifier: Zlib
// The desktop's platform: SDL 1.2 and the C library, as they are, but for
// what a display that goes away or stops answering needs: on X11 the demo
// ends at once when its connection is lost or another client destroys its
// window, SIGPIPE cannot end it silently, SIGINT and SIGTERM end it within a
// second whatever the display does, and the steps in which SDL waits on the
// display (opening it, shutting down) have time limits.
#include "platform_sdl.h"
#include "process_end.h"

// SDL's window information, and with it Xlib's declarations. Nothing of
// Xlib is linked: its calls are looked up in the libX11 that SDL has loaded.
#include <SDL_syswm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// Where libX11 is, if SDL has loaded it: the demo does not link against X11,
// and another video driver needs none. The handle only finds symbols; SDL
// keeps the library loaded for as long as it uses it.
template <typename Function>
Function* x11_call(const char* name) {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return nullptr;
    void* symbol = dlsym(x11, name);
    dlclose(x11);  // drops only the reference taken here
    return reinterpret_cast<Function*>(symbol);
}

// ---- time limits -------------------------------------------------------------
//
// Two timers of the process's own raise SIGALRM when they expire, and either
// ends the process with the line of what did not finish in time. The step
// timer bounds one step in which SDL waits on the display; the signal timer,
// the end of a run that SIGINT or SIGTERM asked for. Each has a line of its
// own, so both may run at once. Without timers (the system refused them) the
// demo runs without limits.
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
constexpr unsigned OPEN_SECONDS = 60;
constexpr unsigned QUIT_SECONDS = 2;
constexpr unsigned END_AFTER_SIGNAL_SECONDS = 1;

enum Step { NO_STEP, OPENING, SHUTTING_DOWN };
constexpr char OPEN_LINE[] = ".oO ( Oops: the display did not open within 60 seconds )\n";
constexpr char QUIT_LINE[] = ".oO ( Oops: SDL did not shut down within 2 seconds )\n";
constexpr char SIGINT_LINE[] = ".oO ( Oops: the run could not end normally within 1 second of SIGINT )\n";
constexpr char SIGTERM_LINE[] = ".oO ( Oops: the run could not end normally within 1 second of SIGTERM )\n";

enum TimerId { STEP_TIMER, SIGNAL_TIMER, TIMER_COUNT };
timer_t timers[TIMER_COUNT];
bool have_timers = false;

volatile sig_atomic_t current_step = NO_STEP;
volatile sig_atomic_t quit_signal = 0;  // the first SIGINT or SIGTERM taken, 0 before

void time_is_up(int, siginfo_t* info, void*) {
    if (info->si_code != SI_TIMER) {
        // Not one of the timers: what SIGALRM does by default, once this
        // handler returns.
        set_signal(SIGALRM, SIG_DFL);
        raise(SIGALRM);
        return;
    }
    if (info->si_value.sival_int == SIGNAL_TIMER) {
        if (quit_signal == SIGINT) end_with_line(SIGINT_LINE, 1);
        end_with_line(SIGTERM_LINE, 1);
    }
    if (current_step == OPENING) end_with_line(OPEN_LINE, 1);
    if (current_step == SHUTTING_DOWN) end_with_line(QUIT_LINE, 1);
    // Otherwise the step ended just as its time ran out.
}

// Async-signal-safe (timer_settime is).
void set_timer(TimerId id, unsigned seconds) {
    if (!have_timers) return;
    itimerspec when = {};
    when.it_value.tv_sec = static_cast<time_t>(seconds);
    timer_settime(timers[id], 0, &when, nullptr);
}

void start_step(Step step, unsigned seconds) {
    current_step = step;
    set_timer(STEP_TIMER, seconds);
}

void end_step() {
    set_timer(STEP_TIMER, 0);
    current_step = NO_STEP;
}

void prepare_time_limits() {
    struct sigaction on_alarm = {};
    on_alarm.sa_sigaction = time_is_up;
    on_alarm.sa_flags = SA_SIGINFO;
    sigemptyset(&on_alarm.sa_mask);
    sigaction(SIGALRM, &on_alarm, nullptr);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);

    for (int id = 0; id < TIMER_COUNT; ++id) {
        sigevent expiry = {};
        expiry.sigev_notify = SIGEV_SIGNAL;
        expiry.sigev_signo = SIGALRM;
        expiry.sigev_value.sival_int = id;
        if (timer_create(CLOCK_MONOTONIC, &expiry, &timers[id]) != 0) {
            for (int made = 0; made < id; ++made) timer_delete(timers[made]);
            return;
        }
    }
    have_timers = true;
}

// ---- SIGINT and SIGTERM --------------------------------------------------------
//
// Both SDL runtimes turn SIGINT and SIGTERM into a quit event, but only once
// their event queue is up, and only for the next SDL_PollEvent to find: a
// demo waiting on a display that does not answer (in SDL_Init's
// XOpenDisplay, a flip, SDL_Quit) never gets there. So the demo takes the two
// signals itself from before SDL_Init: a signal is a quit request that the
// frame loop finds before asking SDL for events, and it starts the signal
// timer. SDL leaves a handler it finds in place. A signal that the demo was
// started with ignored (a background job) stays ignored, as SDL would leave
// it.
void quit_requested(int signal_number) {
    if (quit_signal != 0) return;
    quit_signal = signal_number;
    set_timer(SIGNAL_TIMER, END_AFTER_SIGNAL_SECONDS);
}

void take_quit_signals() {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        if (signal_ignored(signal_number)) continue;
        set_signal(signal_number, quit_requested, SA_RESTART);
    }
}

// ---- a display that goes away ----------------------------------------------
//
// When the X server ends, or another client kills the demo's window (and
// with it the connection), the next SDL call finds the connection closed and
// Xlib calls its I/O error handler. Xlib's own prints an "XIO: fatal IO
// error" line and calls exit(1), and the SDL_Quit that the demo registered
// with atexit then runs on the dead connection. The classic library forgets
// its display first and returns, but sdl12-compat's SDL 2 goes on to destroy
// its window and GL context there: it either waits in XIfEvent for an answer
// that never comes, spinning on the closed connection at full speed for good,
// or trips an assertion in libGLX and dumps core.
//
// So once SDL is up, the I/O error handler is this one: nothing can be shut
// down over a connection that is gone, and the process ends with status 1.
constexpr char CONNECTION_LOST_LINE[] = ".oO ( Oops: the connection to the X display was lost )\n";

int x_connection_lost(Display*) { end_with_line(CONNECTION_LOST_LINE, 1); }

void end_when_x_connection_is_lost() {
    if (auto* set = x11_call<decltype(XSetIOErrorHandler)>("XSetIOErrorHandler")) set(x_connection_lost);
}

// ---- a window destroyed by another client -------------------------------------
//
// Another client may destroy the demo's window (XDestroyWindow, as `xdotool
// windowclose` does) and leave its connection open. SDL does not notice by
// itself: the classic SDL 1.2 full screen draws into a window of its own and
// keeps the managed one, which carries the caption, only for the window
// manager, so it draws on and keys no longer reach it; sdl12-compat's next
// frame names the window, and Xlib's default error handler prints its "X
// Error of failed request" text and exits. But SDL 2 sets X errors aside
// with a handler of its own around GL calls in every frame, and when it
// meets the destroyed window there first, Mesa's software renderer goes on
// to draw a frame of a size it never got, which takes seconds or crashes.
//
// So the demo hears of its windows' destruction itself, at once, on a
// connection of its own to the same X server that asks only for the windows'
// structure events and raises SIGIO when one arrives; the handler reads the
// events off the socket and ends the demo on a DestroyNotify. Xlib never
// reads that connection again once it is set up. A window destroyed because
// its client was killed (`xkill`, `xdotool windowkill`) comes with SDL's
// connection closed, and the line then says so. And an X error that names one
// of the demo's windows, should SDL's connection bring one first, ends the
// demo with the same line; every other error goes to the handler that was
// there before (SDL's or Xlib's).
constexpr char WINDOW_LINE[] = ".oO ( Oops: the demo's window was destroyed )\n";

Window demo_windows[3] = {};  // the drawn, full-screen and managed windows; 0: none
int sdl_connection = -1;      // SDL's connection to the server, whose windows they are
int watching_connection = -1;
volatile sig_atomic_t watching = 0;
XErrorHandler former_error_handler = nullptr;

bool is_demo_window(XID resource) {
    if (resource == 0) return false;
    for (const Window w : demo_windows)
        if (w == resource) return true;
    return false;
}

int x_error(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
        is_demo_window(error->resourceid))
        end_with_line(WINDOW_LINE, 1);
    return former_error_handler ? former_error_handler(display, error) : 0;
}

// The X protocol's events are 32 bytes; a DestroyNotify names the destroyed
// window at byte 8, in this process's byte order, which Xlib chose for the
// connection. The top bit of the type marks an event another client sent.
constexpr size_t X_EVENT_SIZE = 32;
constexpr size_t DESTROYED_WINDOW_AT = 8;

unsigned char pending_event[X_EVENT_SIZE];
size_t pending_bytes = 0;

void on_demo_event() {
    if ((pending_event[0] & 0x7F) != DestroyNotify) return;
    std::uint32_t window;
    static_assert(sizeof window == 4);
    std::memcpy(&window, pending_event + DESTROYED_WINDOW_AT, sizeof window);
    if (!is_demo_window(window)) return;
    pollfd sdl = {sdl_connection, POLLRDHUP, 0};
    const bool sdl_connection_closed = poll(&sdl, 1, 0) == 1 && (sdl.revents & (POLLRDHUP | POLLHUP | POLLERR));
    if (sdl_connection_closed) end_with_line(CONNECTION_LOST_LINE, 1);
    end_with_line(WINDOW_LINE, 1);
}

// Reads whatever has arrived, a whole event at a time. Only one thread reads
// at once; one that finds another reading leaves the bytes to it, which looks
// again once done.
void structure_event_arrived(int) {
    static std::atomic_flag reading;
    const int saved_errno = errno;
    while (watching && !reading.test_and_set()) {
        for (;;) {
            const ssize_t n = read(watching_connection, pending_event + pending_bytes, X_EVENT_SIZE - pending_bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                // The server has gone, or the connection failed: SDL's
                // connection reports it.
                watching = 0;
                break;
            }
            pending_bytes += static_cast<size_t>(n);
            if (pending_bytes < X_EVENT_SIZE) continue;
            pending_bytes = 0;
            on_demo_event();
        }
        reading.clear();
        pollfd more = {watching_connection, POLLIN, 0};
        if (poll(&more, 1, 0) != 1) break;
    }
    errno = saved_errno;
}

template <typename Function>
bool look_up(Function** call, const char* name) {
    *call = x11_call<Function>(name);
    return *call != nullptr;
}

void end_when_the_window_is_destroyed() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    decltype(XSetErrorHandler)* set_error_handler;
    decltype(XOpenDisplay)* open_display;
    decltype(XDisplayString)* display_string;
    decltype(XConnectionNumber)* connection_number;
    decltype(XSelectInput)* select_input;
    decltype(XSync)* sync;
    if (!look_up(&set_error_handler, "XSetErrorHandler") || !look_up(&open_display, "XOpenDisplay") ||
        !look_up(&display_string, "XDisplayString") || !look_up(&connection_number, "XConnectionNumber") ||
        !look_up(&select_input, "XSelectInput") || !look_up(&sync, "XSync"))
        return;
    Display* sdl_display = info.info.x11.display;
    demo_windows[0] = info.info.x11.window;
    demo_windows[1] = info.info.x11.fswindow;  // 0 on sdl12-compat, which has only the one window
    demo_windows[2] = info.info.x11.wmwindow;
    sdl_connection = connection_number(sdl_display);
    former_error_handler = set_error_handler(x_error);

    Display* watcher = open_display(display_string(sdl_display));
    if (!watcher) return;
    for (const Window w : demo_windows)
        if (w) select_input(watcher, w, StructureNotifyMask);
    sync(watcher, False);  // a window already gone ends the demo here, through x_error

    set_signal(SIGIO, structure_event_arrived, SA_RESTART);
    watching_connection = connection_number(watcher);
    watching = 1;
    const int flags = fcntl(watching_connection, F_GETFL);
    if (flags < 0 || fcntl(watching_connection, F_SETOWN, getpid()) != 0 ||
        fcntl(watching_connection, F_SETFL, flags | O_ASYNC | O_NONBLOCK) != 0) {
        watching = 0;
        return;
    }
    structure_event_arrived(SIGIO);  // what came before the signal was asked for
}

// SDL destroys its windows as it shuts down.
void stop_watching_the_window() {
    watching = 0;
    if (watching_connection >= 0) {
        const int flags = fcntl(watching_connection, F_GETFL);
        if (flags >= 0) fcntl(watching_connection, F_SETFL, flags & ~O_ASYNC);
    }
}

// ---- SDL's calls done the desktop's way ------------------------------------

// The X connection is a socket. A write to it after the server has gone can
// raise SIGPIPE, which by default ends the demo at once without a word, in
// whichever thread of SDL or of the graphics driver wrote. Ignored, the
// write fails instead and the I/O error handler above takes over. The demo
// has no other pipe or socket; a closed standard error only loses the error
// line.
//
// Opening the display begins with SDL_Init, within the limit.
int init_for_the_desktop(Uint32 flags) {
    set_signal(SIGPIPE, SIG_IGN);
    prepare_time_limits();
    take_quit_signals();
    start_step(OPENING, OPEN_SECONDS);
    const int result = SDL_Init(flags);
    if (result < 0) {
        end_step();
        return result;
    }
    end_when_x_connection_is_lost();
    return result;
}

// The display is open, or has failed to open, when this returns. The
// watching connection opens within the same limit.
SDL_Surface* set_video_mode_for_the_desktop(int w, int h, int bpp, Uint32 flags) {
    SDL_Surface* screen = SDL_SetVideoMode(w, h, bpp, flags);
    if (screen) end_when_the_window_is_destroyed();
    end_step();
    return screen;
}

// A quit signal is a pending quit request.
int poll_for_the_desktop(SDL_Event* event) { return quit_signal != 0 ? 1 : SDL_PollEvent(event); }

// Both SDL_Quit calls, the close's (within its limit) and the one
// registered with atexit (which returns at once after a normal run). Past the
// limit the demo says so in one line and ends with status 1 without the
// remaining exit handlers.
void quit_within_time_limit() {
    stop_watching_the_window();
    if (current_step != SHUTTING_DOWN) start_step(SHUTTING_DOWN, QUIT_SECONDS);
    SDL_Quit();
    end_step();
}

// SDL 1.2's own calls as they are, but for the four above.
constexpr SdlCalls desktop_sdl() {
    SdlCalls calls = SDL_CALLS;
    calls.init = init_for_the_desktop;
    calls.set_video_mode = set_video_mode_for_the_desktop;
    calls.poll_event = poll_for_the_desktop;
    calls.quit = quit_within_time_limit;
    return calls;
}
constexpr SdlCalls DESKTOP_SDL = desktop_sdl();

// Shutting down, showing the cursor again and SDL_Quit, waits on the
// display as SDL_Quit would: it has its limit from the start.
void close_within_time_limit() {
    stop_watching_the_window();
    start_step(SHUTTING_DOWN, QUIT_SECONDS);
    sdl_close();
}

}  // namespace

int run_demo(const EffectHooks& hooks) {
    DemoPlatform desktop = sdl_platform(DESKTOP_SDL);
    desktop.close = close_within_time_limit;
    return run_demo(hooks, desktop);
}
