#include "args.h"

#include "picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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

namespace {

constexpr int POSITIONAL_COUNT = 4;

bool option_value(int argc, char** argv, int& i, const char* name, const char*& value,
                  char* error, std::size_t error_size) {
    const std::size_t length = std::strlen(name);
    const char* arg = argv[i];
    if (arg[length] == '=') {
        value = arg + length + 1;
        return true;
    }
    if (i + 1 >= argc) {
        std::snprintf(error, error_size, "option %s needs a value", name);
        return false;
    }
    value = argv[++i];
    return true;
}

bool is_option(const char* arg, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

}  // namespace

ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, char* error,
                             std::size_t error_size) {
    args.demo = nullptr;
    args.seed = 0;
    args.frames.count = 0;
    args.folder = nullptr;
    args.png = true;
    args.gif = false;
    args.gif_delay_cs = GIF_DELAY_DEFAULT_CS;
    args.digests = false;
    args.quiet = false;

    const char* positional[POSITIONAL_COUNT];
    int positional_count = 0;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            if (std::strcmp(arg, "--") == 0) {
                options_done = true;
            } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
                return ARGS_HELP;
            } else if (std::strcmp(arg, "--gif") == 0) {
                args.gif = true;
            } else if (std::strcmp(arg, "--no-png") == 0) {
                args.png = false;
            } else if (std::strcmp(arg, "--digests") == 0) {
                args.digests = true;
            } else if (std::strcmp(arg, "--quiet") == 0) {
                args.quiet = true;
            } else if (is_option(arg, "--gif-delay")) {
                const char* value = nullptr;
                std::uint32_t delay = 0;
                if (!option_value(argc, argv, i, "--gif-delay", value, error, error_size) ||
                    !parse_whole_number(value, GIF_DELAY_MAX_CS, "GIF delay", delay, error,
                                        error_size))
                    return ARGS_BAD;
                args.gif_delay_cs = static_cast<int>(delay);
            } else {
                std::snprintf(error, error_size, "unknown option '%s'", arg);
                return ARGS_BAD;
            }
            continue;
        }
        if (positional_count == POSITIONAL_COUNT) {
            std::snprintf(error, error_size, "too many arguments, from '%s' on", arg);
            return ARGS_BAD;
        }
        positional[positional_count++] = arg;
    }
    if (positional_count < POSITIONAL_COUNT) {
        static const char* const NAMES[POSITIONAL_COUNT] = {"DEMO", "SEED", "FRAMES", "FOLDER"};
        std::snprintf(error, error_size, "missing %s", NAMES[positional_count]);
        return ARGS_BAD;
    }

    args.demo = find_render_demo(positional[0]);
    if (!args.demo) {
        std::snprintf(error, error_size,
                      "unknown demo '%s': choose transform, rotate or space", positional[0]);
        return ARGS_BAD;
    }
    std::uint32_t seed = 0;
    if (!parse_whole_number(positional[1], 0xFFFFFFFFu, "seed", seed, error, error_size))
        return ARGS_BAD;
    args.seed = seed;
    if (!parse_frame_list(positional[2], args.frames, error, error_size)) return ARGS_BAD;
    args.folder = positional[3];
    if (args.folder[0] == '\0') {
        std::snprintf(error, error_size, "the folder name is empty");
        return ARGS_BAD;
    }
    if (!args.png && !args.gif && !args.digests) {
        std::snprintf(error, error_size,
                      "--no-png leaves nothing to do without --gif or --digests");
        return ARGS_BAD;
    }
    return ARGS_RUN;
}

bool check_output_folder(const char* folder, char* error, std::size_t error_size) {
    struct stat info;
    if (stat(folder, &info) != 0) {
        std::snprintf(error, error_size, "folder '%s': %s", folder, std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::snprintf(error, error_size, "'%s' is not a folder", folder);
        return false;
    }
    // Permission bits do not tell the whole story (root, read-only mounts,
    // access lists): try creating a file.
    OutputFile probe;
    if (!open_output_file(probe, folder, "lumidrift-render-probe", error, error_size)) {
        return false;
    }
    abandon_output_file(probe);
    return true;
}
