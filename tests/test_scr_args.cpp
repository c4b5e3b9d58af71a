// SPDX-License-Identifier: Zlib
// The command line of the Windows .scr files (windows/scr_args.cpp), read as
// Windows' Screen Saver settings, Explorer and the tests write it. The reader
// is plain C++, so its cases run here; the .scr files themselves run under
// Wine in tools/windows-test.
#include "scr_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds one parse's outcome: the tests look at args only after SCR_ARGS_RUN and at error only
// after SCR_ARGS_BAD.
struct Read {
    ScrArgsResult result;
    ScrArgs args;
    std::string error;
};

// Takes the words by value, so putting the program name in front leaves the caller's table row as
// it was. The name fills the argv[0] slot: {"/p", "1234"} reaches the parser as three words. No
// null pointer follows the last word, so the parser has to stop at the count it is given.
Read read(std::vector<const char*> words) {
    words.insert(words.begin(), "lumidrift-rotate.scr");
    Read r;
    r.result = parse_scr_args(static_cast<int>(words.size()), words.data(), r.args, r.error);
    return r;
}

struct Good {
    std::vector<const char*> words;
    ScrMode mode;
    // 0 when the command line gives no handle; "/p:0" is refused, so a preview can't come out with
    // it.
    std::uintptr_t window;
    // Tells "--seed=0" (true, seed 0) from no --seed at all (false, seed 0), which the seed alone
    // could not.
    bool seeded;
    unsigned seed;
    // 0 when --frames is absent; the option itself starts at 1, so the two can't be confused.
    std::uint32_t frames;
};

// Covers both letter cases, the "-" prefix, values joined by ":" or "=" or given as the next word,
// options before the mode, and the largest accepted handle and seed, 4294967295.
TEST(ScrArgs, WhatWindowsAndTheTestsWrite) {
    const Good cases[] = {
        {{}, SCR_MODE_SETTINGS, 0, false, 0, 0},  // double-clicked
        {{"/s"}, SCR_MODE_SCREEN, 0, false, 0, 0},
        {{"/S"}, SCR_MODE_SCREEN, 0, false, 0, 0},
        {{"-s"}, SCR_MODE_SCREEN, 0, false, 0, 0},
        {{"/p", "1234"}, SCR_MODE_PREVIEW, 1234, false, 0, 0},
        {{"/p:1234"}, SCR_MODE_PREVIEW, 1234, false, 0, 0},
        {{"/P", "4294967295"}, SCR_MODE_PREVIEW, 4294967295u, false, 0, 0},
        {{"/c"}, SCR_MODE_SETTINGS, 0, false, 0, 0},
        {{"/c:5678"}, SCR_MODE_SETTINGS, 5678, false, 0, 0},
        {{"/c", "5678"}, SCR_MODE_SETTINGS, 5678, false, 0, 0},
        {{"/s", "--seed", "42", "--frames", "60"}, SCR_MODE_SCREEN, 0, true, 42, 60},
        {{"--seed=0", "/p", "9", "--frames=1"}, SCR_MODE_PREVIEW, 9, true, 0, 1},
        {{"--seed", "4294967295"}, SCR_MODE_SETTINGS, 0, true, 4294967295u, 0},
    };
    for (const Good& c : cases) {
        const Read r = read(c.words);
        std::string line;
        for (const char* w : c.words) line += std::string(w) + " ";
        SCOPED_TRACE(line);
        // Fatal, because the fields below mean nothing after a refusal; the parser's own message
        // is printed to show why.
        ASSERT_EQ(r.result, SCR_ARGS_RUN) << r.error;
        EXPECT_EQ(r.args.mode, c.mode);
        EXPECT_EQ(r.args.window, c.window);
        EXPECT_EQ(r.args.seeded, c.seeded);
        EXPECT_EQ(r.args.seed, c.seed);
        EXPECT_EQ(r.args.frames, c.frames);
    }
}

TEST(ScrArgs, BadCommandLinesAreRefusedWithTheirReason) {
    // The messages are matched whole, quoted word and range included, so rewording one in the
    // parser means changing it here. Limits sit one past the accepted values, such as 4294967296,
    // and a repeated /p is refused just like two different modes.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"/x"}, "unknown option '/x'"},
        {{"/a"}, "unknown option '/a'"},  // Windows 9x's password change
        {{"/sc"}, "unknown option '/sc'"},
        {{"--help"}, "unknown option '--help'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"/s", "stray"}, "unexpected argument 'stray'"},
        {{"/p"}, "/p needs the preview window's handle"},
        {{"/p", "abc"}, "/p 'abc' is not a window handle (a decimal number)"},
        {{"/p:"}, "/p '' is not a window handle (a decimal number)"},
        {{"/p", "0x10"}, "/p '0x10' is not a window handle (a decimal number)"},
        {{"/p:0"}, "/p '0' names no window"},
        {{"/p", "4294967296"}, "/p '4294967296' is too large for a window handle"},
        {{"/c:x"}, "/c 'x' is not a window handle (a decimal number)"},
        {{"/s:5"}, "/s takes no window handle"},
        {{"/s", "/c"}, "more than one of /s, /p and /c, from '/c' on"},
        {{"/p", "1", "/p", "2"}, "more than one of /s, /p and /c, from '/p' on"},
        {{"--seed"}, "option '--seed' needs a value"},
        {{"/s", "--frames"}, "option '--frames' needs a value"},
        {{"--seed", "-1"}, "--seed must be a whole number from 0 to 4294967295, not '-1'"},
        {{"--seed", "4294967296"}, "--seed must be a whole number from 0 to 4294967295, not '4294967296'"},
        {{"--seed="}, "--seed must be a whole number from 0 to 4294967295, not ''"},
        {{"--frames", "0"}, "--frames must be a whole number from 1 to 4294967295, not '0'"},
        {{"--frames", "12x"}, "--frames must be a whole number from 1 to 4294967295, not '12x'"},
        {{"--seeds", "1"}, "unknown option '--seeds'"},
    };
    for (const auto& [words, message] : cases) {
        const Read r = read(words);
        std::string line;
        for (const char* w : words) line += std::string(w) + " ";
        SCOPED_TRACE(line);
        // Neither check is fatal, so a wrong row still shows its message and the remaining rows
        // run.
        EXPECT_EQ(r.result, SCR_ARGS_BAD);
        EXPECT_EQ(r.error, message);
    }
}

}  // namespace
