// SPDX-License-Identifier: Zlib
// The desktop's platform: SDL 1.2 and the C library, as they are, but for
// what a display that goes away needs: on X11 the demo ends at once when its
// connection is lost, SIGPIPE cannot end it silently, and the SDL_Quit that
// runs at process exit has a time limit.
#include "platform.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// Writes one line to standard error and ends the process at once, without
// the exit handlers. Async-signal-safe, for a signal handler or for Xlib's
// I/O error handler, which may be reached in the middle of any SDL call.
[[noreturn]] void end_now(const char* line, size_t length) {
    const ssize_t written = write(STDERR_FILENO, line, length);
    static_cast<void>(written);
    _exit(1);
}

// ---- a display that goes away ----------------------------------------------
//
// When the X server ends, or another client kills the demo's window, the next
// SDL call finds the connection closed and Xlib calls its I/O error handler.
// Xlib's own prints an "XIO: fatal IO error" line and calls exit(1), and the
// SDL_Quit that run_demo registered with atexit then runs on the dead
// connection. The classic library forgets its display first and returns, but
// sdl12-compat's SDL 2 goes on to destroy its window and GL context there:
// it either waits in XIfEvent for an answer that never comes, spinning on the
// closed connection at full speed for good (SIGTERM then only queues a quit
// event nobody reads), or trips an assertion in libGLX and dumps core.
//
// So once SDL is up, the I/O error handler is this one: nothing can be shut
// down over a connection that is gone, and the process ends with status 1.
// The handler is installed through libX11 only if SDL itself has loaded it
// (the demo does not link against X11, and another video driver needs none).
// Xlib's XIOErrorHandler type, int (*)(Display*), without Xlib's headers.
using XIOErrorHandler = int (*)(void* display);

int x_connection_lost(void*) {
    static const char LINE[] = ".oO ( Oops: the connection to the X display was lost )\n";
    end_now(LINE, sizeof LINE - 1);
}

void end_when_x_connection_is_lost() {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler handler);
    if (void* set = dlsym(x11, "XSetIOErrorHandler"))
        reinterpret_cast<SetHandler>(set)(x_connection_lost);
    dlclose(x11);  // drops only the reference taken here; SDL keeps its own
}

// The X connection is a socket. A write to it after the server has gone can
// raise SIGPIPE, which by default ends the demo at once without a word, in
// whichever thread of SDL or of the graphics driver wrote. Ignored, the
// write fails instead and the I/O error handler above takes over. The demo
// has no other pipe or socket; a closed standard error only loses the error
// line.
int init_for_the_desktop(Uint32 flags) {
    std::signal(SIGPIPE, SIG_IGN);
    const int result = SDL_Init(flags);
    if (result >= 0) end_when_x_connection_is_lost();
    return result;
}

// ---- the SDL_Quit at exit --------------------------------------------------
//
// A bound on the exit-time SDL_Quit for any other way a video driver may wait
// on a display that has gone. A normal run has already shut SDL down by then
// and the call returns at once; after an SDL failure it closes a display that
// is still there, well within the limit. If the limit passes, the demo says so
// in one line and ends with status 1 without the remaining exit handlers.
constexpr unsigned QUIT_AT_EXIT_SECONDS = 2;

void (*registered_quit)() = nullptr;

void quit_timed_out(int) {
    static const char LINE[] = ".oO ( Oops: SDL did not shut down within 2 seconds )\n";
    end_now(LINE, sizeof LINE - 1);
}

void quit_with_time_limit() {
    struct sigaction on_alarm = {};
    on_alarm.sa_handler = quit_timed_out;
    sigemptyset(&on_alarm.sa_mask);
    struct sigaction former;
    sigaction(SIGALRM, &on_alarm, &former);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);

    alarm(QUIT_AT_EXIT_SECONDS);
    registered_quit();
    alarm(0);
    sigaction(SIGALRM, &former, nullptr);
}

// run_demo registers one exit handler, SDL_Quit, once per process.
int atexit_with_time_limit(void (*fn)()) {
    registered_quit = fn;
    return std::atexit(quit_with_time_limit);
}

// SDL 1.2's own calls as they are, and the two above.
constexpr DemoPlatform desktop_platform() {
    DemoPlatform p = sdl_platform_calls(
        {.event_state = SDL_EventState, .fill_rect = SDL_FillRect, .get_error = SDL_GetError});
    p.init = init_for_the_desktop;
    p.atexit = atexit_with_time_limit;
    return p;
}

}  // namespace

constinit const DemoPlatform DESKTOP_PLATFORM = desktop_platform();

int run_demo(const EffectHooks& hooks) { return run_demo(hooks, DESKTOP_PLATFORM); }
