// SPDX-License-Identifier: Zlib
// The command line of lumidrift_saver, read and checked in full before the
// display is touched, so that a bad argument opens no window.
#pragma once

#include "demo_list.h"
#include "hack_name.h"
#include "platform_saver.h"

#include <string>

// What the command line asks for: a run, one of the texts, or adding the
// hacks to the user's XScreenSaver settings (--add-to-xscreensaver, which
// takes no other argument and needs no demo).
enum SaverArgsResult { SAVER_ARGS_RUN, SAVER_ARGS_HELP, SAVER_ARGS_VERSION, SAVER_ARGS_ADD_HACKS, SAVER_ARGS_BAD };

// Reads argv[1..argc-1] with GNU getopt_long_only, so that XScreenSaver's
// single-dash long options (-root, -window-id ID) are read as the
// double-dash ones; it reorders argv. The demo goes to demo, the rest to
// run, which keeps what the words do not set: the caller gives it the
// program (the name the saver was started by, argv[0] without its folder: a
// hack name picks the demo, any other name needs the demo as an argument)
// and the seed for a run without --seed (the clock, as the demos seed).
// xscreensaver_window is the value of $XSCREENSAVER_WINDOW, or null.
// SAVER_ARGS_BAD comes with a one-line reason in error.
SaverArgsResult parse_saver_args(int argc, char** argv, const char* xscreensaver_window,
                                 const DemoEntry*& demo, SaverRun& run, std::string& error);

// The text of --help.
extern const char* const SAVER_USAGE;

// The line of --version: "lumidrift_saver VERSION".
extern const char* const SAVER_VERSION;
