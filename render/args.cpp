// SPDX-License-Identifier: Zlib
#include "args.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* const RENDER_USAGE =
    "Usage: lumidrift_render [OPTION]... DEMO SEED FRAMES FOLDER\n"
    "Render frames of a lumidrift demo without a display, as PNG pictures.\n"
    "\n"
    "  DEMO     transform (or transform_demo), rotate (rotate_demo) or space (space_demo)\n"
    "  SEED     the random seed, 0 to 4294967295; the demos seed with the clock in\n"
    "           seconds, so a seed of a time stamp shows the run begun at that second\n"
    "  FRAMES   the frames to write, counted from 1: numbers and ranges separated\n"
    "           by commas, a range as FIRST-LAST or FIRST-LAST/STEP, for example\n"
    "           1,197,500-520/5 (frames 1, 197, 500, 505, 510, 515 and 520)\n"
    "  FOLDER   an existing, writable folder; frame N of DEMO goes to\n"
    "           FOLDER/DEMO-NNNNNN.png (e.g. space_demo-000197.png), replacing any\n"
    "           file of that name\n"
    "\n"
    "The demo runs from its start exactly as on the screen: srand(SEED), then its\n"
    "frames 1, 2, 3, ... up to the last one asked for, each drawn on an 800 x 600\n"
    "32-bit picture. The same seed always gives the same frames.\n"
    "\n"
    "Options:\n"
    "  --gif            also write FOLDER/DEMO.gif, an animation of the frames asked\n"
    "                   for, in order, looping (256 greys, nothing lost)\n"
    "  --gif-delay CS   each GIF frame's time in hundredths of a second (default 2)\n"
    "  --no-png         write no PNG (with --gif or --digests)\n"
    "  --digests        print \"DEMO FRAME DIGEST\" on standard output for each frame\n"
    "                   asked for: FNV-1a 64 of its pixel words, in hexadecimal\n"
    "  --quiet          no progress on standard error (shown once a render takes\n"
    "                   more than a second)\n"
    "  --help           show this text and exit\n"
    "\n"
    "Nothing is written unless every argument is good. Each file appears under its\n"
    "name only once complete. Exit status: 0 when all is written, 1 when rendering\n"
    "or writing failed, 2 for a bad argument.\n";

ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, std::string& error) {
    enum { GIF = 256, GIF_DELAY, NO_PNG, DIGESTS, QUIET };  // past every short option
    static const option OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},         {"gif", no_argument, nullptr, GIF},
        {"gif-delay", required_argument, nullptr, GIF_DELAY},
        {"no-png", no_argument, nullptr, NO_PNG},    {"digests", no_argument, nullptr, DIGESTS},
        {"quiet", no_argument, nullptr, QUIET},      {nullptr, 0, nullptr, 0}};
    args = RenderArgs{};
    opterr = 0;  // the messages are the renderer's own
    optind = 0;  // a fresh scan, however many command lines this process reads
    // The leading ':' has a missing value reported apart from an unknown option.
    for (int c; (c = getopt_long(argc, argv, ":h", OPTIONS, nullptr)) != -1;) {
        std::uint32_t delay = 0;
        switch (c) {
        case 'h': return ARGS_HELP;
        case GIF: args.gif = true; break;
        case NO_PNG: args.png = false; break;
        case DIGESTS: args.digests = true; break;
        case QUIET: args.quiet = true; break;
        case GIF_DELAY:
            error = parse_whole_number(optarg, GIF_DELAY_MAX_CS, "GIF delay", delay);
            if (!error.empty()) return ARGS_BAD;
            args.gif_delay_cs = static_cast<int>(delay);
            break;
        case ':':
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return ARGS_BAD;
        default:  // an unknown short option has its letter in optopt
            error = "unknown option '" +
                    (optopt > 0 && optopt < GIF ? "-" + std::string(1, char(optopt))
                                                : std::string(argv[optind - 1])) +
                    "'";
            return ARGS_BAD;
        }
    }

    // getopt_long has moved the other words, in their order, to the end.
    static const char* const NAMES[] = {"DEMO", "SEED", "FRAMES", "FOLDER"};
    char** word = argv + optind;
    const int count = argc - optind;
    if (count < 4) error = std::string("missing ") + NAMES[count];
    else if (count > 4) error = std::string("too many arguments, from '") + word[4] + "' on";
    else if (!(args.demo = find_demo(word[0]))) {
        error = std::string("unknown demo '") + word[0] + "': choose";
        for (int d = 0; d < DEMO_COUNT; ++d)
            error += std::string(d == 0 ? " " : d + 1 < DEMO_COUNT ? ", " : " or ") +
                     DEMOS[d].short_name;
    }
    if (!error.empty()) return ARGS_BAD;
    std::uint32_t seed = 0;
    error = parse_whole_number(word[1], 0xFFFFFFFFu, "seed", seed);
    args.seed = seed;
    if (error.empty()) error = parse_frame_list(word[2], args.frames);
    args.folder = word[3];
    if (error.empty() && args.folder[0] == '\0') error = "the folder name is empty";
    if (error.empty() && !args.png && !args.gif && !args.digests)
        error = "--no-png leaves nothing to do without --gif or --digests";
    return error.empty() ? ARGS_RUN : ARGS_BAD;
}

std::string check_output_folder(const char* folder) {
    struct stat info;
    const std::string name = folder;
    if (stat(folder, &info) != 0) return "folder '" + name + "': " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "'" + name + "' is not a folder";
    // A file is created with write and search permission on its folder. For
    // root this tells only of a read-only file system; the first file tells
    // the rest.
    if (access(folder, W_OK | X_OK) != 0)
        return "cannot create a file in folder '" + name + "': " + std::strerror(errno);
    return "";
}
