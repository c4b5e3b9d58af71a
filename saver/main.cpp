// SPDX-License-Identifier: Zlib
// lumidrift_saver: a demo as a screensaver, drawn into the window a
// screensaver daemon gives it (or one of its own), or on every output of a
// Wayland compositor.
#include "add_hacks.h"
#include "args.h"
#include "command_line.h"
#include "platform_saver.h"
#include "saver_signals.h"
#ifdef LUMIDRIFT_HAS_WAYLAND
#include "platform_wayland.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    SaverRun run;
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        run.program = slash ? slash + 1 : argv[0];
    }
    const DemoEntry* demo = nullptr;
    std::string error;
    switch (parse_saver_args(argc, argv, std::getenv("XSCREENSAVER_WINDOW"), demo, run, error)) {
    case SAVER_ARGS_HELP:
        std::fputs(SAVER_USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : STATUS_FAILED;
    case SAVER_ARGS_VERSION:
        std::puts(SAVER_VERSION);
        return std::fflush(stdout) == 0 ? 0 : STATUS_FAILED;
    case SAVER_ARGS_ADD_HACKS:
        return add_hacks_to_settings(run.program) ? 0 : STATUS_FAILED;
    case SAVER_ARGS_BAD:
        return bad_argument(run.program, error);
    case SAVER_ARGS_RUN:
        break;
    }

    char message[256];
    set_saver_signal_dispositions();
    // A Wayland connection named in the environment is where the saver
    // draws, unless the command line or XScreenSaver asks for an X window.
#ifdef LUMIDRIFT_HAS_WAYLAND
    if (run.target == SAVER_OWN_WINDOW && wayland_named()) {
        if (!open_wayland_saver(run.program, run.background, run.scaling, message, sizeof message))
            return failed(run.program, message);
        return run_demo(*demo->hooks, wayland_platform(), run.plan);
    }
    if (run.background)
        return bad_argument(run.program, wayland_named() ? "--background is Wayland's, and this asks for an X window"
                                                         : "--background needs a Wayland compositor (WAYLAND_DISPLAY)");
#else
    if (run.background) return bad_argument(run.program, "--background needs Wayland, which this build has not");
#endif
    switch (open_saver(run, message, sizeof message)) {
    case SAVER_NO_WINDOW:
        return bad_argument(run.program, message);
    case SAVER_FAILED:
        return failed(run.program, message);
    case SAVER_OPENED:
        break;
    }
    return run_demo(*demo->hooks, saver_platform(), run.plan);
}
