// The desktop's platform: SDL 1.2 and the C library, as they are, but for the
// SDL_Quit that runs at process exit, which is given a time limit.
#include "platform.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// When the X server goes away (it ends, or another client kills the demo's
// window), Xlib's I/O error handler prints its "XIO: fatal IO error" line and
// calls exit(1) from inside whatever SDL call noticed it. The SDL_Quit that
// run_demo registered with atexit then runs on the dead connection. The
// classic library forgets its display first and returns; sdl12-compat's
// SDL 2 destroys its window and waits in XIfEvent for the server's answer,
// which never comes: XIfEvent spins on the closed connection at full speed
// for good, and SIGTERM only queues a quit event that nobody reads any more.
//
// So the SDL_Quit at exit runs under an alarm. A normal run has already shut
// SDL down by then and the call returns at once; after an SDL failure it
// closes a display that is still there, well within the limit. If the limit
// passes, the demo says so in one line and ends with status 1 without
// running the rest of the exit handlers (they could wait on the same
// connection).
constexpr unsigned QUIT_AT_EXIT_SECONDS = 2;

void (*registered_quit)() = nullptr;

// Only async-signal-safe calls: the alarm may interrupt SDL anywhere.
void quit_timed_out(int) {
    static const char LINE[] = ".oO ( Oops: SDL did not shut down within 2 seconds )\n";
    const ssize_t written = write(STDERR_FILENO, LINE, sizeof LINE - 1);
    static_cast<void>(written);
    _exit(1);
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

}  // namespace

const DemoPlatform SDL_PLATFORM = {
    .time = clib_time,
    .srand = clib_srand,
    .init = SDL_Init,
    .atexit = atexit_with_time_limit,
    .event_state = SDL_EventState,
    .set_video_mode = SDL_SetVideoMode,
    .set_caption = SDL_WM_SetCaption,
    .show_cursor = SDL_ShowCursor,
    .poll_event = SDL_PollEvent,
    .lock_surface = SDL_LockSurface,
    .unlock_surface = SDL_UnlockSurface,
    .get_ticks = SDL_GetTicks,
    .delay = SDL_Delay,
    .flip = SDL_Flip,
    .fill_rect = SDL_FillRect,
    .get_error = SDL_GetError,
    .quit = SDL_Quit,
    .exit = clib_exit,
    .open_report = open_report_file,
    .close_report = close_report_file,
};
