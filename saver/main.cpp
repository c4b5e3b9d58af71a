// SPDX-License-Identifier: Zlib
// lumidrift_saver: a demo as a screensaver, drawn into the window a
// screensaver daemon gives it (or one of its own).
#include "add_hacks.h"
#include "args.h"
#include "platform_saver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENT = 2;

int bad_argument(const char* program, const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message, program);
    return STATUS_BAD_ARGUMENT;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = "lumidrift_saver";
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program = slash ? slash + 1 : argv[0];
    }
    SaverArgs args;
    std::string error;
    switch (parse_saver_args(argc, argv, program, std::getenv("XSCREENSAVER_WINDOW"), args, error)) {
    case SAVER_ARGS_HELP:
        std::fputs(SAVER_USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : STATUS_FAILED;
    case SAVER_ARGS_VERSION:
        std::puts(SAVER_VERSION);
        return std::fflush(stdout) == 0 ? 0 : STATUS_FAILED;
    case SAVER_ARGS_ADD_HACKS:
        return add_hacks_to_settings(program) ? 0 : STATUS_FAILED;
    case SAVER_ARGS_BAD:
        return bad_argument(program, error.c_str());
    case SAVER_ARGS_RUN:
        break;
    }

    const SaverRun run = {
        .program = program,
        .target = args.target,
        .window = args.window,
        .seed = args.seeded ? args.seed : static_cast<unsigned>(std::time(nullptr)),
        .frames = args.frames,
        .scaling = args.scaling,
        .show_fps = args.show_fps,
    };
    char message[256];
    switch (open_saver(run, message, sizeof message)) {
    case SAVER_NO_WINDOW:
        return bad_argument(program, message);
    case SAVER_FAILED:
        std::fprintf(stderr, "%s: %s\n", program, message);
        return STATUS_FAILED;
    case SAVER_OPENED:
        break;
    }
    return run_demo(*args.demo->hooks, saver_platform());
}
