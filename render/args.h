// SPDX-License-Identifier: Zlib
// The command line of lumidrift_render, read and checked in full before
// anything is rendered, so that a bad argument writes nothing.
#pragma once

#include "frame_list.h"
#include "render.h"

#include <string>

// The GIF's frame time unless --gif-delay says otherwise: 2 hundredths, the
// nearest a GIF comes to the demos' 16 ms frames.
constexpr int GIF_DELAY_DEFAULT_CS = 2;
constexpr int GIF_DELAY_MAX_CS = 65535;

struct RenderArgs {
    const DemoEntry* demo = nullptr;
    unsigned seed = 0;              // handed to srand, as the demos hand it the clock
    FrameList frames = {};          // the frames to write
    const char* folder = nullptr;   // where the files go
    bool png = true;                // a PNG per frame (on unless --no-png)
    bool gif = false;               // one animated GIF of all the frames (--gif)
    int gif_delay_cs = GIF_DELAY_DEFAULT_CS;  // --gif-delay, hundredths of a second
    bool digests = false;           // --digests: each frame's digest on standard output
    bool quiet = false;             // --quiet: no progress on standard error
};

enum ArgsResult { ARGS_RUN, ARGS_HELP, ARGS_BAD };

// Reads argv[1..argc-1] with GNU getopt_long, which takes options anywhere
// among the other words, "--name=value", and "--" to end the options; it
// reorders argv. ARGS_BAD comes with a one-line reason in error. Checks the
// words only; check_output_folder looks at the folder.
ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, std::string& error);

// Gives "" if folder is an existing folder this process may create files in,
// otherwise the reason.
std::string check_output_folder(const char* folder);

// The text of --help.
extern const char* const RENDER_USAGE;
