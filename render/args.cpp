// SPDX-License-Identifier: Zlib
#include "args.h"

#include "command_line.h"
#include "picture.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Turns the renderer's command line into a checked RenderArgs, supplies the help text, and checks
// the output folder before anything is written to it. Parsing has two passes: a getopt_long loop
// sets the options and gathers the other words in order, then the four expected words are read and
// the combination of options is judged. Both entry points report a fault as a sentence, and an
// empty string means success. The scan uses getopt's global state, so two command lines cannot be
// parsed at the same time.
const char* const RENDER_VERSION = "lumidrift_render " LUMIDRIFT_VERSION;

namespace {

// Shared by both usage texts through the mark %ARGUMENTS%. The mark has no line break of its own
// there, so this text must end with one or the FOLDER entry would run on from its last line.
const char* const ARGUMENTS_TEXT =
    "  DEMO     transform (or transform_demo), rotate (rotate_demo) or space (space_demo)\n"
    "  SEED     the random seed, 0 to 4294967295; the demos seed with the clock in\n"
    "           seconds, so a seed of a time stamp shows the run begun at that second\n"
    "  FRAMES   the frames to write, counted from 1: numbers and ranges separated\n"
    "           by commas, a range as FIRST-LAST or FIRST-LAST/STEP, for example\n"
    "           1,197,500-520/5 (frames 1, 197, 500, 505, 510, 515 and 520)\n";

const char* const RUN_TEXT =
    "The demo runs from its start exactly as on the screen: srand(SEED), then its\n"
    "frames 1, 2, 3, ... up to the last one asked for, each drawn on an 800 x 600\n"
    "32-bit picture. The same seed always gives the same frames.\n";

const char* const PROGRESS_TEXT =
    "  --progress       show progress on standard error even where it is not a\n"
    "                   terminal\n"
    "  --quiet          show no progress and no closing line\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "On a terminal, progress is shown once a render takes more than a second;\n"
    "elsewhere one closing line at most.\n";

// The limits and defaults here are written by hand and must be kept in step with GIF_DELAY_MIN_CS,
// GIF_DELAY_MAX_CS and FPS_MAX. The speed figures come from 100 / CS GIF frames a second against
// 120 drawn: CS = 2 gives 50 / 120 = 0.42.
const char* const PICTURES_USAGE =
    "Usage: lumidrift_render [OPTION]... DEMO SEED FRAMES FOLDER\n"
    "Render frames of a lumidrift demo without a display: PNG pictures, an\n"
    "animated GIF or a video stream.\n"
    "\n"
    "%ARGUMENTS%"
    "  FOLDER   an existing, writable folder; frame N of DEMO goes to\n"
    "           FOLDER/DEMO-NNNNNN.png (e.g. space_demo-000197.png), replacing any\n"
    "           file of that name; or - for standard output, which takes one\n"
    "           picture: the PNG of one frame, the GIF or the video\n"
    "\n"
    "%RUN%"
    "\n"
    "Options:\n"
    "  --gif            also write FOLDER/DEMO.gif, an animation of the frames asked\n"
    "                   for, in order, looping (256 greys, nothing lost)\n"
    "  --gif-delay CS   each GIF frame's time in hundredths of a second, 2 to 65535\n"
    "                   (default 2); the demos draw about 120 frames a second, so\n"
    "                   a GIF of consecutive frames plays at 0.83 / CS times their\n"
    "                   speed: 0.42 at the default, 0.83 for every other frame\n"
    "                   (FIRST-LAST/2); browsers play 0 and 1 as 10, so those are\n"
    "                   refused\n"
    "  --y4m            also write FOLDER/DEMO.y4m, the frames asked for as a\n"
    "                   YUV4MPEG2 video in grey, as every video encoder reads it\n"
    "  --fps N          the video's frames per second, 1 to 1000 (default 120, about\n"
    "                   the demos' rate on a fast machine)\n"
    "  --no-png         write no PNG (with --gif, --y4m or --digests)\n"
    "  --digests        print \"DEMO FRAME DIGEST\" on standard output for each frame\n"
    "                   asked for: FNV-1a 64 of its pixel words, in hexadecimal\n"
    "%PROGRESS%"
    "\n"
    "An option of an output not asked for is a bad argument: --gif-delay needs\n"
    "--gif, and --fps needs --y4m.\n"
    "Nothing is written unless every argument is good. Each file appears under its\n"
    "name only once complete; a failed write or a signal leaves no part of one.\n"
    "Binary data is never written to a terminal. Exit status: 0 when all is\n"
    "written, 1 when rendering or writing failed, 2 for a bad argument, 128 + N\n"
    "when ended by signal N.\n"
    "\n"
    "A video of 2000 frames, made by an encoder reading standard input, that keeps\n"
    "every faint star, in a format browsers play:\n"
    "  lumidrift_render --y4m --no-png rotate 1 1-2000 - |\n"
    "    ffmpeg -i - -c:v libx264 -qp 2 -tune grain \\\n"
    "      -x264-params trellis=0:deadzone-inter=0:deadzone-intra=0 \\\n"
    "      -pix_fmt yuv420p rotate.mp4\n";

// Uses the same three marks as the longer text, so a change to a shared part shows in both builds'
// help.
const char* const DIGESTS_USAGE =
    "Usage: lumidrift_render --digests --no-png [OPTION]... DEMO SEED FRAMES FOLDER\n"
    "Print the digests of frames of a lumidrift demo, drawn without a display.\n"
    "This build writes no pictures: it prints a digest for each frame asked for,\n"
    "and takes the two options that say so, so that its command lines are those\n"
    "of the build that also writes pictures.\n"
    "\n"
    "%ARGUMENTS%"
    "  FOLDER   an existing, writable folder (nothing is written there), or -\n"
    "\n"
    "%RUN%"
    "\n"
    "Options:\n"
    "  --digests        print \"DEMO FRAME DIGEST\" on standard output for each frame\n"
    "                   asked for: FNV-1a 64 of its pixel words, in hexadecimal\n"
    "  --no-png         write no PNG, as this build cannot\n"
    "%PROGRESS%"
    "\n"
    "Exit status: 0 when all is written, 1 when rendering or writing failed, 2 for\n"
    "a bad argument, 128 + N when ended by signal N.\n";

// Puts each shared part in place of its mark. Only the first occurrence of a mark is replaced, so
// a usage text may hold each one once; a mark that is absent is skipped.
std::string filled(std::string text) {
    const std::pair<const char*, const char*> parts[] = {
        {"%ARGUMENTS%", ARGUMENTS_TEXT}, {"%RUN%", RUN_TEXT}, {"%PROGRESS%", PROGRESS_TEXT}};
    // The parts go in one after another into the same string, so a part that itself held a later
    // mark would have that mark filled too.
    for (const auto& [mark, part] : parts) {
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, std::strlen(mark), part);
    }
    return text;
}

// True for a minus sign followed by digits alone. "-5" passes; "-" does not, as it names standard
// output, and neither does "-5x", which is left for getopt to refuse as an option.
bool negative_number(const char* word) {
    if (word[0] != '-' || word[1] == '\0') return false;
    // The first character that is not a digit settles it; the sign has been stepped over already.
    for (const char* p = word + 1; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The order matters: '-' must be first and ':' directly after it. Without the colon a missing
// value would come back as '?', and be reported as an unknown option.
const char* const OPTION_LETTERS = "-:h";  // words in order as 1; a missing value as ':'

}  // namespace

// The text is put together on the first call and kept in a static string, so the returned pointer
// stays valid for later calls and must not be freed.
const char* render_usage() {
    static const std::string text = filled(PICTURE_FILES ? PICTURES_USAGE : DIGESTS_USAGE);
    return text.c_str();
}

// Returns ARGS_RUN only when the whole line is good; with ARGS_BAD, error holds the message and
// args may be partly filled. Help and version answer as soon as they are met, so a bad option
// before them wins and a fault after them goes unnoticed.
ArgsResult parse_render_args(int argc, char** argv, RenderArgs& args, std::string& error) {
    // The values start at 256, above any option letter, so that the same switch can take both and
    // optopt can be told apart from a letter below.
    enum { GIF = 256, GIF_DELAY, Y4M, FPS, NO_PNG, DIGESTS, PROGRESS, QUIET, VERSION };
    // With a null flag field, getopt_long returns the last field of the matching row; the row of
    // zeros ends the table. getopt_long also takes unambiguous beginnings, such as --dig for
    // --digests, so a new name can make a shortening that used to work ambiguous.
    static const option OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, VERSION},
        {"gif", no_argument, nullptr, GIF},          {"gif-delay", required_argument, nullptr, GIF_DELAY},
        {"y4m", no_argument, nullptr, Y4M},          {"fps", required_argument, nullptr, FPS},
        {"no-png", no_argument, nullptr, NO_PNG},    {"digests", no_argument, nullptr, DIGESTS},
        {"progress", no_argument, nullptr, PROGRESS}, {"quiet", no_argument, nullptr, QUIET},
        {nullptr, 0, nullptr, 0}};
    args = RenderArgs{};
    opterr = 0;  // the messages are the renderer's own
    // A fresh scan, however many command lines this process reads: optind 0
    // has getopt start over, on a vector of no options.
    optind = 0;
    // This empty scan leaves optind at 1. The loop below reads argv[optind] before its own first
    // getopt call, and with optind still 0 it would look at the program name.
    char* no_words[] = {argv[0], nullptr};
    getopt_long(1, no_words, OPTION_LETTERS, OPTIONS, nullptr);

    // The words that are not options, in their order. getopt hands each one
    // over as it comes ("-" first in its letters); a negative number is taken
    // here before getopt would read it as letters.
    std::vector<const char*> words;
    // Whether the option was typed is recorded apart from its value, since --fps 120 leaves the
    // same number as the default and must still be refused without --y4m.
    bool fps_given = false, gif_delay_given = false;
    for (;;) {
        // Looks at the next unread word on every turn. A SEED of -5 thus reaches the range check
        // on SEED instead of being called an unknown option; the value after --fps or --gif-delay
        // is consumed by getopt itself and does not pass here.
        if (optind < argc && negative_number(argv[optind])) {
            words.push_back(argv[optind++]);
            continue;
        }
        const int c = getopt_long(argc, argv, OPTION_LETTERS, OPTIONS, nullptr);
        if (c == -1) break;
        std::uint32_t value = 0;
        switch (c) {
        case 1: words.push_back(optarg); break;
        case 'h': return ARGS_HELP;
        case VERSION: return ARGS_VERSION;
        case GIF: args.gif = true; break;
        case Y4M: args.y4m = true; break;
        case NO_PNG: args.png = false; break;
        case DIGESTS: args.digests = true; break;
        // This and --quiet set the same field, so the later one on the line wins.
        case PROGRESS: args.progress = PROGRESS_ALWAYS; break;
        case QUIET: args.progress = PROGRESS_NEVER; break;
        case GIF_DELAY:
            // A value of 1 fails this range but passes the second check, whose upper limit is one
            // below the least, and gets the message about browsers. 70000 fails both and keeps the
            // range message.
            error = parse_number_in_range(optarg, GIF_DELAY_MIN_CS, GIF_DELAY_MAX_CS, "--gif-delay",
                                          value);
            // A whole number below the least is a delay that players do not
            // honour, said as such rather than as out of range.
            if (!error.empty() && parse_whole_number(optarg, GIF_DELAY_MIN_CS - 1, "", value).empty())
                error = std::string("--gif-delay ") + optarg +
                        " is played as 10 hundredths by browsers: give 2 or more";
            if (!error.empty()) return ARGS_BAD;
            args.gif_delay_cs = static_cast<int>(value);
            gif_delay_given = true;
            break;
        case FPS:
            error = parse_number_in_range(optarg, 1, FPS_MAX, "--fps", value);
            if (!error.empty()) return ARGS_BAD;
            args.fps = static_cast<int>(value);
            fps_given = true;
            break;
        case ':':
            // The value is missing only when the option is the last word, so the word before
            // optind is the option itself.
            error = std::string("option ") + argv[optind - 1] + " needs a value";
            return ARGS_BAD;
        default:  // an unknown short option has its letter in optopt
            // A long name that is not known leaves optopt at 0, and one given a value it does not
            // take, as in --gif=3, leaves its number from 256 up; in both cases the whole word is
            // quoted instead of a letter.
            error = std::string("unknown option '") +
                    (optopt > 0 && optopt < GIF ? std::string{'-', char(optopt)}
                                                : std::string(argv[optind - 1])) +
                    "'";
            return ARGS_BAD;
        }
    }
    // Without "--" the loop has already handed over every word and nothing is left here. After it,
    // words are taken as they stand, even those that begin with a minus sign.
    for (; optind < argc; ++optind) words.push_back(argv[optind]);  // after "--"

    static const char* const NAMES[] = {"DEMO", "SEED", "FRAMES", "FOLDER"};
    const int count = static_cast<int>(words.size());
    // The count is also the index of the first name lacking: three words give "missing FOLDER".
    if (count < 4) error = std::string("missing ") + NAMES[count];
    else if (count > 4) error = std::string("too many arguments, from '") + words[4] + "' on";
    else args.demo = choose_demo(words[0], error);
    if (!error.empty()) return ARGS_BAD;
    std::uint32_t seed = 0;
    // From here each check runs only while error is empty, so the message is about the first fault
    // in this order.
    error = parse_number_in_range(words[1], 0, 0xFFFFFFFFu, "SEED", seed);
    args.seed = seed;
    if (error.empty()) error = parse_frame_list(words[2], args.frames);
    // Only the pointer is kept: argv must outlive args.
    args.folder = words[3];
    args.to_standard_output = std::strcmp(args.folder, STANDARD_OUTPUT) == 0;
    if (error.empty() && args.folder[0] == '\0') error = "the folder name is empty";
    if (error.empty() && !args.png && !args.gif && !args.y4m && !args.digests)
        error = "--no-png leaves nothing to do without --gif, --y4m or --digests";
    // An option of an output not asked for would do nothing: it is refused,
    // as a mistyped command line most likely.
    if (error.empty() && gif_delay_given && !args.gif)
        error = "--gif-delay is the time of the GIF's frames: add --gif";
    if (error.empty() && fps_given && !args.y4m)
        error = "--fps is the rate of the video: add --y4m";
    if (error.empty() && args.to_standard_output) {
        // Standard output is one stream of bytes: one picture, or the digests.
        const int pictures = int{args.png} + int{args.gif} + int{args.y4m};
        // The number matters for PNG alone, since a GIF or a video carries many frames in one
        // stream. Digests with --no-png count as no picture and pass with any number of frames.
        const std::uint32_t frames = count_listed_frames(args.frames);
        // A PNG beside the digests is most likely the default a user meant
        // to turn off: the answer names --no-png first.
        if (pictures > 1)
            error = "standard output takes one picture: the PNG of a frame, the GIF or the "
                    "video" + std::string(args.png ? " (add --no-png)" : "");
        else if (pictures == 1 && args.digests)
            error = std::string("the digests and the picture cannot both go to standard output: ") +
                    (args.png ? "add --no-png to print the digests alone, or write the PNG to a folder"
                              : "write the picture to a folder, or leave out --digests");
        else if (args.png && frames > 1)
            error = "standard output takes one PNG, and FRAMES names " + std::to_string(frames) +
                    " frames: ask for one frame, or for --gif or --y4m with --no-png";
    }
    return error.empty() ? ARGS_RUN : ARGS_BAD;
}

// Returns an empty string when the folder can be used. On builds that open the folder, fd is then
// a descriptor the caller must close; after an error, and on the node and Windows builds, it is
// -1.
std::string open_output_folder(const char* folder, int& fd) {
    fd = -1;
    const std::string name = folder;
#if defined(__EMSCRIPTEN__) || defined(_WIN32)
    // The node and Windows builds write no file, so the folder is only
    // checked by its path: neither node's file system nor Windows' C library
    // takes a descriptor of a folder. Windows' access knows no search
    // permission (and refuses X_OK as an invalid mode).
#ifdef _WIN32
    constexpr int CREATE_IN = W_OK;
#else
    constexpr int CREATE_IN = W_OK | X_OK;
#endif
    struct stat info;
    // stat follows symbolic links, so a link to a folder is accepted as one.
    if (stat(folder, &info) != 0) return "folder '" + name + "': " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return "'" + name + "' is not a folder";
    if (access(folder, CREATE_IN) != 0)
        return "cannot create a file in folder '" + name + "': " + std::strerror(errno);
    return "";
#else
    // O_PATH needs no permission on the folder itself, only to reach it.
    fd = open(folder, O_PATH | O_CLOEXEC);
    if (fd < 0) return "folder '" + name + "': " + std::strerror(errno);
    struct stat info;
    std::string error;
    // The checks go through the descriptor rather than the path, so they concern the very folder
    // that was opened even if its name is changed meanwhile. O_PATH opens plain files too, hence
    // the test for a folder.
    if (fstat(fd, &info) != 0)
        error = "folder '" + name + "': " + std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
        error = "'" + name + "' is not a folder";
    // A file is created with write and search permission on its folder. For
    // root this tells only of a read-only file system; the first file tells
    // the rest.
    else if (faccessat(fd, ".", W_OK | X_OK, 0) != 0)
        error = "cannot create a file in folder '" + name + "': " + std::strerror(errno);
    // The message was built before close, which may change errno.
    if (!error.empty()) {
        close(fd);
        fd = -1;
    }
    return error;
#endif
}
