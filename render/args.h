// The command line of lumidrift_render, read and checked in full before
// anything is rendered, so that a bad argument writes nothing.
#pragma once

#include "frame_list.h"
#include "render.h"

#include <cstddef>

struct RenderArgs {
    const DemoEntry* demo;
    unsigned seed;        // handed to srand, as the demos hand it the clock
    FrameList frames;     // the frames to write
    const char* folder;   // where the files go; must exist and be writable
    bool png;             // a PNG per frame (on unless --no-png)
    bool gif;             // one animated GIF of all the frames (--gif)
    int gif_delay_cs;     // --gif-delay, hundredths of a second per frame
    bool digests;         // --digests: each frame's digest on standard output
    bool quiet;           // --quiet: no progress on standard error
};

// The GIF's frame time unless --gif-delay says otherwise: 2 hundredths, the
// nearest a GIF comes to the demos' 16 ms frames.
constexpr int GIF_DELAY_DEFAULT_CS = 2;
constexpr int GIF_DELAY_MAX_CS = 65535;

enum ArgsResult { ARGS_RUN, ARGS_HELP, ARGS_BAD };

// Reads argv[1..argc-1]. ARGS_BAD comes with a one-line reason in error.
// Checks the words only; check_output_folder looks at the folder.
ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, char* error,
                             std::size_t error_size);

// Whether folder is an existing folder in which a file can be created (tried
// for real, with a file that is removed at once).
bool check_output_folder(const char* folder, char* error, std::size_t error_size);

// The text of --help.
extern const char* const RENDER_USAGE;
