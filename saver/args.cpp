// SPDX-License-Identifier: Zlib
#include "args.h"

#include "whole_number.h"

#include <getopt.h>

#include <cstdint>
#include <cstring>

const char* const SAVER_USAGE =
    "Usage: lumidrift_saver [OPTION]... DEMO\n"
    "  or:  lumidrift-DEMO [OPTION]...\n"
    "Run a lumidrift demo as a screensaver, drawn into an X window.\n"
    "\n"
    "  DEMO   transform (or transform_demo), rotate (rotate_demo) or space\n"
    "         (space_demo); started as lumidrift-transform, lumidrift-rotate or\n"
    "         lumidrift-space (the names it is installed under as XScreenSaver\n"
    "         hacks) it draws that demo and takes no DEMO\n"
    "\n"
    "Where it draws (XScreenSaver's conventions; -root and -window-id work too):\n"
    "  --root           the window named by XSCREENSAVER_WINDOW if that is set,\n"
    "                   else the screen's root window\n"
    "  --window-id ID   the window ID, decimal or hexadecimal after 0x, before\n"
    "                   anything --root or XSCREENSAVER_WINDOW would name\n"
    "  neither          the window named by XSCREENSAVER_WINDOW if that is set,\n"
    "                   else a window of its own, which a key press or closing\n"
    "                   it ends\n"
    "\n"
    "Options:\n"
    "  --seed N         the random seed, 0 to 4294967295, as for lumidrift_render\n"
    "                   (default: the clock in seconds, as the demos seed)\n"
    "  --frames N       end after N frames, leaving the last one in the window\n"
    "  --help           show this text and exit\n"
    "\n"
    "The demo's 800 x 600 picture is centred on black: at the largest whole factor\n"
    "that fits the window, or shrunk to fit a smaller one with every star kept\n"
    "visible. It follows the window's size. SIGTERM, SIGINT, SIGHUP and the\n"
    "window's end end the saver quietly; it writes no file.\n"
    "\n"
    "Exit status: 0 when it was ended, 1 when the display cannot be used or is\n"
    "lost, 2 for a bad argument or a window that does not exist.\n";

namespace {

// The whole of text as a number of the base, at most max. Gives the digits
// read, 0 for none or for anything after them, -1 for too large.
int read_number(const char* text, int base, std::uint64_t max, std::uint64_t& value) {
    const int n = read_whole_number(text, base, max, value);
    return n > 0 && text[n] != '\0' ? 0 : n;
}

// A decimal number from min to max, digits only; the reason names the
// option, as the renderer names its SEED.
std::string parse_decimal(const char* text, std::uint64_t min, std::uint64_t max, const char* option,
                          std::uint64_t& value) {
    if (read_number(text, 10, max, value) > 0 && value >= min) return "";
    return std::string(option) + " must be a whole number from " + std::to_string(min) + " to " +
           std::to_string(max) + ", not '" + text + "'";
}

// A window id as XScreenSaver writes them: decimal, or hexadecimal after 0x.
std::string parse_window_id(const char* text, const char* what, unsigned long& window) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t value = 0;
    const int n = read_number(hex ? text + 2 : text, hex ? 16 : 10, 0xFFFFFFFFu, value);
    const std::string quoted = std::string(what) + " '" + text + "'";
    if (n < 0) return quoted + " is too large for a window id";
    if (n == 0) return quoted + " is not a window id (decimal, or hexadecimal after 0x)";
    if (value == 0) return quoted + " names no window";
    window = static_cast<unsigned long>(value);
    return "";
}

std::string demo_choices() {
    std::string choices;
    for (int d = 0; d < DEMO_COUNT; ++d)
        choices += std::string(d == 0 ? " " : d + 1 < DEMO_COUNT ? ", " : " or ") + DEMOS[d].short_name;
    return choices;
}

}  // namespace

SaverArgsResult parse_saver_args(int argc, char** argv, const char* program,
                                 const char* xscreensaver_window, SaverArgs& args, std::string& error) {
    enum { ROOT = 256, WINDOW_ID, SEED, FRAMES, WHOLE, FPS, HELP };
    static const option OPTIONS[] = {
        {"root", no_argument, nullptr, ROOT},       {"window-id", required_argument, nullptr, WINDOW_ID},
        {"seed", required_argument, nullptr, SEED}, {"frames", required_argument, nullptr, FRAMES},
        {"whole", no_argument, nullptr, WHOLE},
        {"fps", no_argument, nullptr, FPS},
        {"help", no_argument, nullptr, HELP},       {nullptr, 0, nullptr, 0}};
    args = SaverArgs{};
    error.clear();
    opterr = 0;  // the messages are the saver's own
    optind = 0;  // a fresh scan, however many command lines this process reads
    bool root = false, window_id = false;
    std::uint64_t value = 0;
    // No short options: with getopt_long_only every single-dash word is a
    // long option (or a unique start of one). The leading ':' has a missing
    // value reported apart from an unknown option.
    for (int c; (c = getopt_long_only(argc, argv, ":", OPTIONS, nullptr)) != -1;) {
        switch (c) {
        case HELP: return SAVER_ARGS_HELP;
        case ROOT: root = true; break;
        case WINDOW_ID:
            window_id = true;
            error = parse_window_id(optarg, "window id", args.window);
            break;
        case SEED:
            error = parse_decimal(optarg, 0, 0xFFFFFFFFu, "--seed", value);
            args.seed = static_cast<unsigned>(value);
            args.seeded = true;
            break;
        case FRAMES:
            error = parse_decimal(optarg, 1, 0xFFFFFFFFu, "--frames", value);
            args.frames = static_cast<Uint32>(value);
            break;
        case WHOLE: args.scaling = SAVER_WHOLE; break;
        case FPS: args.show_fps = true; break;
        case ':': error = std::string("option '") + argv[optind - 1] + "' needs a value"; break;
        default: error = std::string("unknown option '") + argv[optind - 1] + "'"; break;
        }
        if (!error.empty()) return SAVER_ARGS_BAD;
    }
    // getopt has moved the other words, in their order, to the end.
    char** word = argv + optind;
    int count = argc - optind;
    const std::size_t prefix = std::strlen(HACK_PREFIX);
    if (std::strncmp(program, HACK_PREFIX, prefix) == 0) args.demo = find_demo(program + prefix);
    if (!args.demo) {
        if (count == 0) {
            error = "missing DEMO: choose" + demo_choices();
            return SAVER_ARGS_BAD;
        }
        args.demo = find_demo(word[0]);
        if (!args.demo) {
            error = std::string("unknown demo '") + word[0] + "': choose" + demo_choices();
            return SAVER_ARGS_BAD;
        }
        ++word;
        --count;
    }
    if (count > 0) {
        error = std::string("too many arguments, from '") + word[0] + "' on";
        return SAVER_ARGS_BAD;
    }

    // XScreenSaver names its window in the environment and runs a hack with
    // --root: that window is the "root" to draw on, as it is to any hack.
    // A window id given outright comes first: XScreenSaver's settings start
    // a preview as the hack's command line with -window-id added.
    if (window_id) {
        args.target = SAVER_WINDOW;
    } else if (xscreensaver_window && *xscreensaver_window) {
        error = parse_window_id(xscreensaver_window, "XSCREENSAVER_WINDOW", args.window);
        if (!error.empty()) return SAVER_ARGS_BAD;
        args.target = SAVER_WINDOW;
    } else {
        args.target = root ? SAVER_ROOT : SAVER_OWN_WINDOW;
    }
    return SAVER_ARGS_RUN;
}
