// SPDX-License-Identifier: Zlib
#include "args.h"

#include "command_line.h"

#include <getopt.h>

#include <cstdint>
#include <cstring>

// Turns the saver's command line into a result code, a demo and the fields of a SaverRun, and
// holds the texts for help and version. parse_saver_args first lets getopt take the options, then
// judges the words left over, and last settles which window to draw on, so a later stage can rely
// on what an earlier one accepted. Failures come back as SAVER_ARGS_BAD with the reason in error;
// nothing is printed here. Scanning goes through getopt's global variables, so two scans must not
// overlap.
const char* const SAVER_USAGE =
    "Usage: lumidrift_saver [OPTION]... DEMO\n"
    "  or:  lumidrift-DEMO [OPTION]...\n"
    "  or:  lumidrift_saver --add-to-xscreensaver\n"
    "Run a lumidrift demo as a screensaver, drawn into an X window or over every\n"
    "output of a Wayland compositor.\n"
    "\n"
    "  DEMO   transform (or transform_demo), rotate (rotate_demo) or space\n"
    "         (space_demo); started as lumidrift-transform, lumidrift-rotate or\n"
    "         lumidrift-space (the names it is installed under as XScreenSaver\n"
    "         hacks) it draws that demo and takes no DEMO\n"
    "\n"
    "Every option may be given with one dash too (-root, -window-id ID, -fps), as\n"
    "XScreenSaver gives them.\n"
    "\n"
    "Where it draws:\n"
    "  --root           the window named by XSCREENSAVER_WINDOW if that is set,\n"
    "                   else the screen's root window\n"
    "  --window-id ID   the window ID, decimal or hexadecimal after 0x, before\n"
    "                   anything --root or XSCREENSAVER_WINDOW would name\n"
    "  neither          the window named by XSCREENSAVER_WINDOW if that is set;\n"
    "                   else, when WAYLAND_DISPLAY or WAYLAND_SOCKET names a\n"
    "                   Wayland compositor, every output of it (DISPLAY is not\n"
    "                   looked at then); else a window of its own on X, which a\n"
    "                   key press or closing it ends\n"
    "\n"
    "On Wayland it covers each output with a surface of the layer shell's\n"
    "overlay layer (sway, Hyprland, KDE Plasma, labwc, river, wayfire), or, where\n"
    "the compositor has none (GNOME, weston, cage), one full-screen window. It\n"
    "takes the keyboard, hides the pointer, and ends on a key, a click, a pointer\n"
    "move or its surface closed by the compositor. Each output gets the picture\n"
    "in its own pixels (its scale), from when it appears until it goes; with no\n"
    "output at all it waits for one, using no CPU.\n"
    "  --background     the picture on the layer shell's background layer, below\n"
    "                   every window: an animated wallpaper, which only a signal\n"
    "                   ends (Wayland only)\n"
    "\n"
    "What it shows (the settings XScreenSaver offers for each hack):\n"
    "  (default)        Fill the screen: the demo's 800 x 600 picture at the\n"
    "                   smallest whole factor that spans the window's width or\n"
    "                   height (2x on 1920 x 1080), centred, cropped where it\n"
    "                   reaches past, each of its pixels a crisp square block\n"
    "  --whole          Whole picture: all of it, at the largest whole factor\n"
    "                   that fits the window (1x on 1920 x 1080), centred on black\n"
    "  --fps            Show frame rate: the frames the demo draws a second, in\n"
    "                   the bottom left corner (X only: on Wayland the picture\n"
    "                   is shown as the renderer draws it, with nothing over it)\n"
    "A window smaller than 800 x 600, such as a settings dialog's preview, shows\n"
    "the whole picture shrunk, each star still a cross. The picture follows the\n"
    "window's size, and the demo moves as it does on its own, frame by frame.\n"
    "\n"
    "Other options:\n"
    "  --seed N         the random seed, 0 to 4294967295, as for lumidrift_render\n"
    "                   (default: the clock in seconds, as the demos seed)\n"
    "  --frames N       stop after N frames and keep the last one in the window\n"
    "                   until the saver is ended as ever (its window's end, a key\n"
    "                   or the close button of its own window, a signal), as the\n"
    "                   Windows screensavers do\n"
    "  --add-to-xscreensaver\n"
    "                   (only in full) add lumidrift-rotate, lumidrift-space and\n"
    "                   lumidrift-transform to the programs: list in\n"
    "                   ~/.xscreensaver, those not yet in it, and exit; with no\n"
    "                   such file, make one of XScreenSaver's own list and them;\n"
    "                   hacks installed outside XScreenSaver's folder are named\n"
    "                   by their paths (close xscreensaver-settings first: an\n"
    "                   open one writes its own list back)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "SIGTERM, SIGINT and SIGHUP end the saver by that signal, quietly, as\n"
    "XScreenSaver and idle daemons expect a hack to end. It writes no file (but\n"
    "the one --add-to-xscreensaver changes).\n"
    "\n"
    "Exit status: 0 when its window or input ended it, or when\n"
    "--add-to-xscreensaver is done; 1 when the display or compositor cannot be\n"
    "used or is lost, or ~/.xscreensaver cannot be read or written; 2 for a bad\n"
    "argument or a window that does not exist.\n";

// LUMIDRIFT_VERSION has to be a string literal, since the compiler joins it to the text before it.
// Unlike SAVER_USAGE this has no newline at its end, so whoever prints it adds one.
const char* const SAVER_VERSION = "lumidrift_saver " LUMIDRIFT_VERSION;

namespace {

// A window id as XScreenSaver writes them.
std::string parse_window_id(const char* text, const char* what, unsigned long& window) {
    // Parsed into 64 bits first and narrowed only once accepted: on an error window keeps its old
    // value, and the returned text, empty on success, is the only sign of failure. The argument
    // what names the source of the text in that message.
    std::uint64_t value = 0;
    std::string error = parse_window_number(text, X_WINDOW_ID, what, value);
    if (error.empty()) window = static_cast<unsigned long>(value);
    return error;
}

}  // namespace

// Works in three stages: options, then words, then the target. Fields of run are written as
// options are met, so after SAVER_ARGS_BAD, or a help or version result, run may be partly filled
// and is not to be used. run.program must already be set, as it is compared with the hack prefix
// below.
SaverArgsResult parse_saver_args(int argc, char** argv, const char* xscreensaver_window,
                                 const DemoEntry*& demo, SaverRun& run, std::string& error) {
    // Starting at 256 keeps these values clear of the characters getopt returns for its own
    // reports, ':' for a missing value and '?' for an option it cannot place; the test c >= ROOT
    // below depends on it.
    enum { ROOT = 256, WINDOW_ID, SEED, FRAMES, WHOLE, FPS, BACKGROUND, ADD_HACKS, HELP, VERSION };
    // The null third field makes getopt return the fourth one, and the row of zeros ends the
    // table. Unique starts of names are accepted, so a new entry can break a short form in use: -s
    // means --seed only while no other name begins with s.
    static const option OPTIONS[] = {
        {"root", no_argument, nullptr, ROOT},
        {"window-id", required_argument, nullptr, WINDOW_ID},
        {"seed", required_argument, nullptr, SEED},
        {"frames", required_argument, nullptr, FRAMES},
        {"whole", no_argument, nullptr, WHOLE},
        {"fps", no_argument, nullptr, FPS},
        {"background", no_argument, nullptr, BACKGROUND},
        {"add-to-xscreensaver", no_argument, nullptr, ADD_HACKS},
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0}};
    // Only demo and error are reset. run is left as the caller filled it, which is how its
    // defaults survive for options that are not given.
    demo = nullptr;
    error.clear();
    opterr = 0;  // the messages are the saver's own
    optind = 0;  // a fresh scan, however many command lines this process reads
    bool root = false, window_id = false, add_hacks = false;
    std::string other;  // the first option or word other than --add-to-xscreensaver
    // No short options: with getopt_long_only every single-dash word is a
    // long option (or a unique start of one). The leading ':' has a missing
    // value reported apart from an unknown option.
    int index = 0;
    for (int c; (c = getopt_long_only(argc, argv, ":", OPTIONS, &index)) != -1;) {
        // index is meaningful only when a table entry matched, hence the check on c first. The
        // name is taken from the table, so a shortened -fp is reported as --fps.
        if (c >= ROOT && c != ADD_HACKS && other.empty()) other = std::string("--") + OPTIONS[index].name;
        switch (c) {
        // Help and version return at once: what follows them is not examined, while a bad option
        // before them has already ended the scan.
        case HELP: return SAVER_ARGS_HELP;
        case VERSION: return SAVER_ARGS_VERSION;
        case ADD_HACKS:
            // It changes a file: a start of its name, which a slip may give,
            // is not taken for it.
            if (std::strcmp(argv[optind - 1], "--add-to-xscreensaver") != 0 &&
                std::strcmp(argv[optind - 1], "-add-to-xscreensaver") != 0)
                error = std::string("'") + argv[optind - 1] +
                        "' is short for --add-to-xscreensaver, which changes ~/.xscreensaver: give it in full";
            add_hacks = true;
            break;
        case WHOLE: run.scaling = PICTURE_WHOLE; break;
        case FPS: run.show_fps = true; break;
        case BACKGROUND: run.background = true; break;
        case ROOT: root = true; break;
        case WINDOW_ID:
            window_id = true;
            // The number lands in run.window here, but the target is chosen after the loop, when
            // all options are known. If the option is repeated, the last value stands.
            error = parse_window_id(optarg, "window id", run.window);
            break;
        case SEED:
            error = parse_number_in_range(optarg, 0, 0xFFFFFFFFu, "--seed", run.plan.seed);
            run.plan.seed_from_clock = false;
            break;
        case FRAMES:
            // The range begins at 1, so a run of no frames cannot be asked for; without the option
            // last_frame stays as the caller set it.
            error = parse_number_in_range(optarg, 1, 0xFFFFFFFFu, "--frames", run.plan.last_frame);
            break;
        case ':': error = std::string("option '") + argv[optind - 1] + "' needs a value"; break;
        // Besides unknown names this takes getopt's other '?' cases: a start that fits several
        // options, as --f fits --frames and --fps, and a value given to an option that takes none,
        // as in --root=1.
        default: error = std::string("unknown option '") + argv[optind - 1] + "'"; break;
        }
        // Has to be tested after each option: the value parsers assign error even on success, so
        // in "--seed x --frames 5" the second would wipe out the first one's message.
        if (!error.empty()) return SAVER_ARGS_BAD;
    }
    // getopt has moved the other words, in their order, to the end.
    char** word = argv + optind;
    int count = argc - optind;
    // Adding the hacks is all such a command line does: anything else on it
    // would be a run the user expects and does not get.
    if (add_hacks) {
        // An option is named before a word, wherever they stood: "--add-to-xscreensaver space
        // -fps" complains of '--fps'. Giving --add-to-xscreensaver twice is accepted.
        if (other.empty() && count > 0) other = word[0];
        if (other.empty()) return SAVER_ARGS_ADD_HACKS;
        error = "--add-to-xscreensaver takes no other argument, not '" + other + "'";
        return SAVER_ARGS_BAD;
    }
    const std::size_t prefix = std::strlen(HACK_PREFIX);
    // Started as lumidrift-space, the saver looks up "space". A name with the prefix but no known
    // demo after it leaves demo null and falls through to needing a DEMO word, like any other
    // name.
    if (std::strncmp(run.program, HACK_PREFIX, prefix) == 0) demo = find_demo(run.program + prefix);
    if (!demo) {
        if (count == 0) {
            error = "missing DEMO: choose " + demo_choices();
            return SAVER_ARGS_BAD;
        }
        demo = choose_demo(word[0], error);
        if (!demo) return SAVER_ARGS_BAD;
        // The word used as the demo is consumed, so whatever remains is surplus. When the
        // program's name picked the demo nothing is consumed, and "lumidrift-space space" is
        // refused below.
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
        // run.window was filled during the scan. XSCREENSAVER_WINDOW is not even parsed in this
        // case, so a malformed value there cannot stop a run that names its window.
        run.target = SAVER_WINDOW;
    } else if (xscreensaver_window && *xscreensaver_window) {
        // An empty variable counts as unset, but one that holds something unreadable is an error
        // and does not fall back to the root window or a window of its own.
        error = parse_window_id(xscreensaver_window, "XSCREENSAVER_WINDOW", run.window);
        if (!error.empty()) return SAVER_ARGS_BAD;
        run.target = SAVER_WINDOW;
    } else {
        run.target = root ? SAVER_ROOT : SAVER_OWN_WINDOW;
    }
    return SAVER_ARGS_RUN;
}
