// SPDX-License-Identifier: Zlib
#include "scr_args.h"

#include "command_line.h"

#include <cstring>

namespace {

// A window handle as Windows writes it on a screensaver's command line.
std::string parse_window(const char* text, const char* option, std::uintptr_t& window) {
    std::uint64_t value = 0;
    std::string error = parse_window_number(text, WINDOWS_HANDLE, option, value);
    // The caller's window is written only when the whole text parsed, so a refused handle leaves
    // it as it was.
    if (error.empty()) window = static_cast<std::uintptr_t>(value);
    return error;
}

// "/s", "-S", "/c:123": the mode letter of a Windows option, or 0; after
// points at what follows the letter.
char mode_letter(const char* word, const char** after) {
    // A lone "/" or "-" stops here, which also keeps word + 2 inside the string. A second dash is
    // refused so that a long option is never read as a mode letter.
    if ((word[0] != '/' && word[0] != '-') || word[1] == '\0' || word[1] == '-') return 0;
    *after = word + 2;
    const char c = word[1] | 0x20;  // either case
    // The letter must stand alone or be followed by ':': "/c:123" gives 'c' with after at ":123",
    // while "/scr" gives 0 and is reported as unknown.
    return (c == 's' || c == 'p' || c == 'c') && (word[2] == '\0' || word[2] == ':') ? c : 0;
}

bool is_number(const char* text) {
    std::uint64_t value;
    return read_whole_text(text, 10, 0xFFFFFFFFu, value) != 0;
}

}  // namespace

ScrArgsResult parse_scr_args(int argc, const char* const* argv, ScrArgs& args, std::string& error) {
    args = ScrArgs{};
    error.clear();
    bool mode_given = false;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const char* word = argv[i];
        const char* after = nullptr;
        std::uint32_t value = 0;
        // --seed N and --seed=N, and the same for --frames.
        const char* name = nullptr;
        for (const char* option : {"--seed", "--frames"}) {
            const std::size_t length = std::strlen(option);
            // The character after the name must end the word or be '=', so "--seeds" does not pass
            // for "--seed".
            if (std::strncmp(word, option, length) == 0 && (word[length] == '\0' || word[length] == '=')) {
                name = option;
                // "--seed=" leaves after at an empty string, not null, so the next word is not
                // taken as its value.
                after = word[length] == '=' ? word + length + 1 : nullptr;
            }
        }
        if (name) {
            if (!after) {
                if (i + 1 >= argc) {
                    error = std::string("option '") + name + "' needs a value";
                    break;
                }
                // Stepping i here uses up the value, so the loop does not read it again as an
                // option.
                after = argv[++i];
            }
            if (name[2] == 's') {
                error = parse_number_in_range(after, 0, 0xFFFFFFFFu, "--seed", value);
                args.seed = value;
                args.seeded = true;
            } else {
                // The range starts at 1 because 0 in args.frames stands for no last frame.
                error = parse_number_in_range(after, 1, 0xFFFFFFFFu, "--frames", value);
                args.frames = value;
            }
            continue;
        }
        const char letter = mode_letter(word, &after);
        if (!letter) {
            error = (word[0] == '/' || word[0] == '-') ? std::string("unknown option '") + word + "'"
                                                       : std::string("unexpected argument '") + word + "'";
            break;
        }
        // A flag of its own is needed since args.mode already starts as the settings mode, so "/c
        // /s" could not be told from "/s" by the mode alone.
        if (mode_given) {
            error = std::string("more than one of /s, /p and /c, from '") + word + "' on";
            break;
        }
        mode_given = true;
        // The number after ':' or, for /p and a /c that has one, in the next word.
        const char* number = *after == ':' ? after + 1 : nullptr;
        // /p takes the next word whatever it is and leaves the check to parse_window. /c looks
        // first: in "/c 123" the number is its owner, but in "/c --seed 5" the next word stays for
        // the loop. /s never takes one.
        if (!number && (letter == 'p' || (letter == 'c' && i + 1 < argc && is_number(argv[i + 1]))) &&
            i + 1 < argc)
            number = argv[++i];
        switch (letter) {
        case 's':
            args.mode = SCR_MODE_SCREEN;
            if (number) error = "/s takes no window handle";
            break;
        case 'p':
            args.mode = SCR_MODE_PREVIEW;
            if (!number) error = "/p needs the preview window's handle";
            else error = parse_window(number, "/p", args.window);
            break;
        default:
            args.mode = SCR_MODE_SETTINGS;
            if (number) error = parse_window(number, "/c", args.window);
            break;
        }
    }
    // After SCR_ARGS_BAD, args may hold what was read before the error.
    return error.empty() ? SCR_ARGS_RUN : SCR_ARGS_BAD;
}
