// SPDX-License-Identifier: Zlib
// The command line of lumidrift_render, read and checked in full before
// anything is rendered, so that a bad argument writes nothing.
#pragma once

#include "frame_list.h"
#include "render.h"

#include <string>

// The GIF's frame time unless --gif-delay says otherwise: 2 hundredths, the
// nearest a GIF comes to the demos' 16 ms frames, and the shortest that
// browsers play as written: they play 0 and 1 as 10 hundredths, so those are
// refused.
constexpr int GIF_DELAY_DEFAULT_CS = 2;
constexpr int GIF_DELAY_MIN_CS = 2;
constexpr int GIF_DELAY_MAX_CS = 65535;

// The video's rate unless --fps says otherwise. On a fast machine the demos
// draw about 121 frames a second (their pacing lets two frames through every
// 16 ms and the draw); 120 is the standard rate nearest it, which a 60 or
// 120 Hz display shows evenly.
constexpr int FPS_DEFAULT = 120;
constexpr int FPS_MAX = 1000;

// The FOLDER that stands for standard output.
constexpr char STANDARD_OUTPUT[] = "-";

// When progress is shown on standard error.
enum Progress {
    PROGRESS_ON_A_TERMINAL,  // the default: where standard error is a terminal
    PROGRESS_ALWAYS,         // --progress
    PROGRESS_NEVER,          // --quiet, which also drops the closing line
};

struct RenderArgs {
    const DemoEntry* demo = nullptr;
    unsigned seed = 0;              // handed to srand, as the demos hand it the clock
    FrameList frames = {};          // the frames to write
    const char* folder = nullptr;   // where the files go, or STANDARD_OUTPUT
    bool to_standard_output = false;  // folder is STANDARD_OUTPUT
    bool png = true;                // a PNG per frame (on unless --no-png)
    bool gif = false;               // one animated GIF of all the frames (--gif)
    int gif_delay_cs = GIF_DELAY_DEFAULT_CS;  // --gif-delay, hundredths of a second
    bool y4m = false;               // one YUV4MPEG2 video of all the frames (--y4m)
    int fps = FPS_DEFAULT;          // --fps, the video's frames per second
    bool digests = false;           // --digests: each frame's digest on standard output
    Progress progress = PROGRESS_ON_A_TERMINAL;
};

enum ArgsResult { ARGS_RUN, ARGS_HELP, ARGS_VERSION, ARGS_BAD };

// Reads argv[1..argc-1] with GNU getopt_long: options anywhere among the
// other words, "--name=value", and "--" to end the options. A word of a minus
// sign and digits is a negative number, never an option, so that "-1" as the
// seed is told as a bad seed. ARGS_BAD comes with a one-line reason in error.
// Checks the words only; open_output_folder looks at the folder, and the
// caller at what standard output is.
ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, std::string& error);

// Opens the folder for the files of a render, as fd, if it is an existing
// folder this process may create files in; gives "" or the reason. Every
// file is then made relative to fd, so a folder renamed during the render
// takes them along.
std::string open_output_folder(const char* folder, int& fd);

// The text of --help: what this build does (a build without pictures prints
// digests only).
const char* render_usage();

// The line of --version: "lumidrift_render VERSION".
extern const char* const RENDER_VERSION;
