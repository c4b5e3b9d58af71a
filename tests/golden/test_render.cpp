// SPDX-License-Identifier: Zlib
// The frame renderer: its frame lists and arguments, its picture files, and
// the lumidrift_render program as a user runs it.
#include "args.h"
#include "frame_list.h"
#include "picture.h"
#include "platform_offscreen.h"
#include "read_png.h"
#include "render.h"
#include "support.h"

#include "cube.h"
#include "morph.h"
#include "vortex.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ---- frame lists ------------------------------------------------------------------

std::vector<std::uint32_t> listed(const FrameList& list) {
    std::vector<std::uint32_t> frames;
    for (std::uint32_t f = 1; f <= last_listed_frame(list); ++f)
        if (frame_listed(list, f)) frames.push_back(f);
    return frames;
}

TEST(FrameList, ReadsFramesAndRanges) {
    struct Case {
        const char* text;
        std::vector<std::uint32_t> frames;
    };
    const Case cases[] = {
        {"1", {1}},
        {"197", {197}},
        {"3,1,2", {1, 2, 3}},
        {"5-8", {5, 6, 7, 8}},
        {"7-7", {7}},
        {"500-520/5", {500, 505, 510, 515, 520}},
        {"1,197,500-520/5", {1, 197, 500, 505, 510, 515, 520}},
        {"10-20/4", {10, 14, 18}},  // the bound need not be reached
        {"1-5,3-7/2", {1, 2, 3, 4, 5, 7}},  // overlaps name a frame once
        {"4,4,4", {4}},
        {"999999", {999999}},
        {"0010", {10}},
    };
    for (const Case& c : cases) {
        FrameList list;
        ASSERT_EQ(parse_frame_list(c.text, list), "") << c.text;
        EXPECT_EQ(listed(list), c.frames) << c.text;
        EXPECT_EQ(last_listed_frame(list), c.frames.back()) << c.text;
        EXPECT_EQ(count_listed_frames(list), c.frames.size()) << c.text;
        EXPECT_FALSE(frame_listed(list, 0)) << c.text;
    }
}

TEST(FrameList, RejectsBadListsSayingWhy) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"", "empty item"},
        {"0", "no frame 0"},
        {"1,0", "no frame 0"},
        {"0-5", "no frame 0"},
        {"1,,2", "empty item"},
        {"1,", "empty item"},
        {",1", "empty item"},
        {"8-3", "backwards"},
        {"1-10/0", "step of 0"},
        {"1000000", "frames go up to 999999"},
        {"1-99999999999999999999", "frames go up to 999999"},
        {"1-9/1000000", "the step goes up to 999999"},
        {"-5", "not a number"},
        {"5-", "not a number"},
        {"1-10/", "not a number"},
        {"a", "not a number"},
        {"1 ,2", "'1 '"},
        {"5/2", "'5/2'"},
        {"1-2-3", "'1-2-3'"},
        {"1-9/2/3", "'1-9/2/3'"},
    };
    for (const Case& c : cases) {
        FrameList list;
        const std::string error = parse_frame_list(c.text, list);
        EXPECT_NE(error.find(c.reason), std::string::npos) << "'" << c.text << "' gave: " << error;
    }
}

TEST(FrameList, HoldsABoundedNumberOfItems) {
    std::string text = "1";
    for (int i = 2; i <= FRAME_LIST_MAX_ITEMS; ++i) text.append(",").append(std::to_string(i));
    FrameList list;
    ASSERT_EQ(parse_frame_list(text.c_str(), list), "");
    EXPECT_EQ(count_listed_frames(list), static_cast<std::uint32_t>(FRAME_LIST_MAX_ITEMS));
    text += ",100";
    EXPECT_NE(parse_frame_list(text.c_str(), list).find("more than"), std::string::npos);
}

// ---- arguments --------------------------------------------------------------------------

ArgsResult parse(std::vector<const char*> words, RenderArgs& args, std::string& error) {
    words.insert(words.begin(), "lumidrift_render");
    return parse_render_args(static_cast<int>(words.size()), const_cast<char**>(words.data()),
                             args, error);
}

TEST(RenderArgs, NamesEachDemoByProgramOrShortName) {
    struct Case {
        const char* name;
        const EffectHooks* hooks;
        const char* program;
    };
    const Case cases[] = {
        {"transform", &MORPH_EFFECT, "transform_demo"},
        {"transform_demo", &MORPH_EFFECT, "transform_demo"},
        {"rotate", &VORTEX_EFFECT, "rotate_demo"},
        {"rotate_demo", &VORTEX_EFFECT, "rotate_demo"},
        {"space", &CUBE_EFFECT, "space_demo"},
        {"space_demo", &CUBE_EFFECT, "space_demo"},
    };
    for (const Case& c : cases) {
        RenderArgs args;
        std::string error;
        ASSERT_EQ(parse({c.name, "42", "1", "out"}, args, error), ARGS_RUN) << c.name << error;
        EXPECT_EQ(args.demo->hooks, c.hooks) << c.name;
        EXPECT_STREQ(args.demo->name, c.program);
    }
    EXPECT_EQ(find_demo("Space"), nullptr);
    EXPECT_EQ(find_demo("space_dem"), nullptr);
}

TEST(RenderArgs, ReadsOptionsAnywhere) {
    RenderArgs args;
    std::string error;
    ASSERT_EQ(parse({"--gif", "space", "4294967295", "--gif-delay=7", "1,3-9/3", "--digests",
                     "dir", "--no-png", "--quiet", "--y4m", "--fps", "25"},
                    args, error),
              ARGS_RUN)
        << error;
    EXPECT_EQ(args.seed, 4294967295u);
    EXPECT_EQ(listed(args.frames), (std::vector<std::uint32_t>{1, 3, 6, 9}));
    EXPECT_STREQ(args.folder, "dir");
    EXPECT_FALSE(args.to_standard_output);
    EXPECT_TRUE(args.gif);
    EXPECT_EQ(args.gif_delay_cs, 7);
    EXPECT_TRUE(args.y4m);
    EXPECT_EQ(args.fps, 25);
    EXPECT_FALSE(args.png);
    EXPECT_TRUE(args.digests);
    EXPECT_EQ(args.progress, PROGRESS_NEVER);

    ASSERT_EQ(parse({"rotate", "0", "5", "d", "--gif-delay", "12", "--quiet", "--gif",
                     "--progress"},
                    args, error),
              ARGS_RUN)
        << error;
    EXPECT_EQ(args.gif_delay_cs, 12);
    EXPECT_TRUE(args.png);
    EXPECT_TRUE(args.gif);
    EXPECT_FALSE(args.y4m);
    EXPECT_EQ(args.fps, FPS_DEFAULT);
    EXPECT_FALSE(args.digests);
    EXPECT_EQ(args.progress, PROGRESS_ALWAYS) << "the last of --quiet and --progress wins";

    ASSERT_EQ(parse({"rotate", "0", "5", "d"}, args, error), ARGS_RUN) << error;
    EXPECT_EQ(args.progress, PROGRESS_ON_A_TERMINAL);

    // After "--" a word that looks like an option is a folder name.
    ASSERT_EQ(parse({"space", "1", "1", "--", "--gif"}, args, error), ARGS_RUN) << error;
    EXPECT_STREQ(args.folder, "--gif");
    EXPECT_FALSE(args.gif);
    // A negative number is a word, never an option: here a folder's name.
    ASSERT_EQ(parse({"space", "1", "1", "-5"}, args, error), ARGS_RUN) << error;
    EXPECT_STREQ(args.folder, "-5");
}

// An option that belongs to an output is refused without that output, which
// it would do nothing for: one rule for the GIF's delay and the video's rate,
// whatever its value and wherever the output's option stands.
TEST(RenderArgs, OptionOfAnOutputNotAskedForIsRefused) {
    struct Case {
        std::vector<const char*> options;
        const char* reason;  // null: accepted
    };
    const char* const NEEDS_GIF = "--gif-delay is the time of the GIF's frames: add --gif";
    const char* const NEEDS_Y4M = "--fps is the rate of the video: add --y4m";
    const Case cases[] = {
        {{"--gif-delay=5"}, NEEDS_GIF},
        {{"--gif-delay", "2"}, NEEDS_GIF},  // the default's value, given
        {{"--gif-delay=5", "--y4m"}, NEEDS_GIF},
        {{"--gif-delay=5", "--digests", "--no-png"}, NEEDS_GIF},
        {{"--fps=30"}, NEEDS_Y4M},
        {{"--fps", "120"}, NEEDS_Y4M},
        {{"--fps=30", "--gif"}, NEEDS_Y4M},
        {{"--fps=30", "--digests", "--no-png"}, NEEDS_Y4M},
        {{"--gif-delay=5", "--fps=30"}, NEEDS_GIF},
        {{"--gif-delay=5", "--gif"}, nullptr},
        {{"--gif", "--no-png", "--gif-delay", "5"}, nullptr},
        {{"--fps=30", "--y4m"}, nullptr},
        {{"--y4m", "--gif", "--fps=30", "--gif-delay=4"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<const char*> words = {"space", "1", "1", "d"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        std::string joined;
        for (const char* option : c.options) joined += std::string(" ") + option;
        SCOPED_TRACE(joined);
        RenderArgs args;
        std::string error;
        const ArgsResult result = parse(words, args, error);
        if (c.reason) {
            EXPECT_EQ(result, ARGS_BAD);
            EXPECT_EQ(error, c.reason);
        } else {
            EXPECT_EQ(result, ARGS_RUN) << error;
        }
    }
}

TEST(RenderArgs, StandardOutputTakesOnePictureOrTheDigests) {
    struct Case {
        std::vector<const char*> words;
        bool ok;
    };
    const Case cases[] = {
        {{"space", "1", "197", "-"}, true},
        {{"space", "1", "5-5", "-"}, true},
        {{"space", "1", "1-5", "-", "--gif", "--no-png"}, true},
        {{"space", "1", "1-5", "-", "--y4m", "--no-png"}, true},
        {{"space", "1", "1-5", "-", "--digests", "--no-png"}, true},
        {{"space", "1", "1-5", "./-"}, true},  // a folder of that name
        {{"space", "1", "1-5", "-"}, false},
        {{"space", "1", "1,3", "-"}, false},
        {{"space", "1", "1", "-", "--gif"}, false},
        {{"space", "1", "1-5", "-", "--gif", "--y4m", "--no-png"}, false},
        {{"space", "1", "1", "-", "--digests"}, false},
        {{"space", "1", "1-5", "-", "--y4m", "--no-png", "--digests"}, false},
        {{"space", "1", "1-5", "-", "--digests"}, false},
    };
    for (const Case& c : cases) {
        RenderArgs args;
        std::string error;
        std::string line;
        for (const char* w : c.words) line += std::string(w) + " ";
        EXPECT_EQ(parse(c.words, args, error), c.ok ? ARGS_RUN : ARGS_BAD) << line << error;
        if (c.ok) {
            EXPECT_EQ(args.to_standard_output, std::strcmp(args.folder, "-") == 0) << line;
        } else {
            EXPECT_NE(error.find("standard output"), std::string::npos) << line << error;
            // The digests with the default PNG: the way out is --no-png.
            if (line.find("--digests") != std::string::npos && line.find("--no-png") == std::string::npos) {
                EXPECT_NE(error.find("add --no-png"), std::string::npos) << line << error;
            }
        }
    }
}

TEST(RenderArgs, HelpAndVersionWinOverAnything) {
    RenderArgs args;
    std::string error;
    EXPECT_EQ(parse({"--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"nonsense", "0", "--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"-h"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"--version"}, args, error), ARGS_VERSION);
    EXPECT_EQ(parse({"space", "-1", "--version"}, args, error), ARGS_VERSION);
    for (const char* word : {"DEMO", "SEED", "FRAMES", "FOLDER", "--gif", "--gif-delay", "--y4m",
                             "--fps", "--no-png", "--digests", "--progress", "--quiet", "--help",
                             "--version", "1,197,500-520/5", "standard output", "128 + N"})
        EXPECT_NE(std::strstr(render_usage(), word), nullptr) << word;
}

TEST(RenderArgs, RejectsBadWordsSayingWhy) {
    struct Case {
        std::vector<const char*> words;
        const char* reason;
    };
    const Case cases[] = {
        {{}, "missing DEMO"},
        {{"space"}, "missing SEED"},
        {{"space", "1"}, "missing FRAMES"},
        {{"space", "1", "1"}, "missing FOLDER"},
        {{"space", "1", "1", "d", "e"}, "too many arguments"},
        {{"tumble", "1", "1", "d"}, "unknown demo 'tumble'"},
        {{"space", "-1", "1", "d"}, "SEED must be a whole number from 0 to 4294967295, not '-1'"},
        {{"space", "1", "1", "d", "-1"}, "too many arguments, from '-1'"},
        {{"space", "--", "-1", "1", "d"}, "SEED must be a whole number from 0 to 4294967295"},
        {{"space", "x", "1", "d"}, "SEED must be a whole number from 0 to 4294967295, not 'x'"},
        {{"space", "4294967296", "1", "d"}, "SEED must be a whole number from 0 to 4294967295"},
        {{"space", "1", "-5", "d"}, "frame list item '-5'"},
        {{"space", "1", "1000000", "d"}, "frames go up to 999999"},
        {{"space", "1", "1", "d", "-x1"}, "unknown option '-x'"},
        {{"space", "1", "0", "d"}, "no frame 0"},
        {{"space", "1", "1", ""}, "folder name is empty"},
        {{"space", "1", "1", "d", "--png"}, "unknown option '--png'"},
        {{"space", "1", "1", "d", "--gif-delay"}, "needs a value"},
        {{"space", "1", "1", "d", "--gif-delay=-2"}, "--gif-delay must be a whole number from 2 to 65535, not '-2'"},
        {{"space", "1", "1", "d", "--gif-delay=65536"}, "not '65536'"},
        // Browsers play these as 10 hundredths, five or more times slower.
        {{"space", "1", "1", "d", "--gif", "--gif-delay=0"}, "--gif-delay 0 is played as 10 hundredths by browsers: give 2 or more"},
        {{"space", "1", "1", "d", "--gif", "--gif-delay", "1"}, "--gif-delay 1 is played as 10"},
        {{"space", "1", "1", "d", "--no-png"}, "nothing to do"},
        {{"space", "1", "1", "d", "--y4m", "--fps=0"}, "--fps must be a whole number from 1 to 1000"},
        {{"space", "1", "1", "d", "--y4m", "--fps=1001"}, "not '1001'"},
        {{"space", "1", "1", "d", "--y4m", "--fps", "-3"}, "not '-3'"},
        {{"space", "1", "1", "d", "--fps=30"}, "add --y4m"},
    };
    for (const Case& c : cases) {
        RenderArgs args;
        std::string error;
        EXPECT_EQ(parse(c.words, args, error), ARGS_BAD) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << "expected '" << c.reason
                                                            << "', got: " << error;
    }
}

// ---- folders and files --------------------------------------------------------------------

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumidrift-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string folder;
};

using OutputFolder = TempFolder;

TEST_F(OutputFolder, MustExistBeAFolderAndBeWritable) {
    int fd = -1;
    EXPECT_EQ(open_output_folder(folder.c_str(), fd), "");
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    std::ofstream(folder + "/file") << "x";
    const std::string locked = folder + "/locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {{folder + "/missing", "No such file"},
                               {folder + "/file", "' is not a folder"}};
    if (geteuid() != 0)  // root writes into a read-only folder all the same
        cases.push_back({locked, "cannot create a file in folder '"});
    for (const Case& c : cases) {
        const std::string error = open_output_folder(c.path.c_str(), fd);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(fd, -1) << "a descriptor left open";
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"file", "locked"})) << "the check wrote a file";
}

// A small frame with every kind of pixel the demos draw, and optionally one
// they never draw.
SDL_Surface* test_frame(bool with_colour) {
    SDL_Surface* s = offscreen_screen();
    fill_surface(s, 0);
    for (int level = 0; level < 256; ++level)
        surface_word(s, level * 3, 0) = static_cast<std::uint32_t>(level) * 0x010101u;
    surface_word(s, SCREEN_W - 1, SCREEN_H - 1) = 0xFFFFFFu;
    if (with_colour) surface_word(s, 400, 300) = 0x123456u;
    return s;
}

// A PNG's bit depth and colour type (0 grey, 2 RGB), from its header.
std::pair<int, int> png_depth_and_colour(const std::string& path) {
    const std::string header = read_file(path);
    if (header.size() < 26) return {-1, -1};
    return {static_cast<unsigned char>(header[24]), static_cast<unsigned char>(header[25])};
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The fixture's folder as the renderer writes into it.
class Pictures : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        ASSERT_EQ(open_output_folder(folder.c_str(), fd), "");
        out = {fd, folder.c_str()};
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        TempFolder::TearDown();
    }
    int fd = -1;
    PictureFolder out = {};
};

TEST_F(Pictures, PngKeepsEveryPixelGreyOrNot) {
    struct Case {
        bool with_colour;
        int colour_type;
    };
    for (const Case c : {Case{false, 0}, Case{true, 2}}) {
        SDL_Surface* frame = test_frame(c.with_colour);
        ASSERT_EQ(write_png_frame(frame, out, "f.png"), "");
        EXPECT_EQ(entries(), std::set<std::string>{"f.png"}) << "temporary file left";
        const std::string path = folder + "/f.png";
        EXPECT_EQ(png_depth_and_colour(path), std::make_pair(8, c.colour_type));
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~current_umask()))
            << "not the permissions of a plain new file";
        Picture picture;
        ASSERT_EQ(read_png(path, picture), "");
        EXPECT_EQ(picture.w, SCREEN_W);
        EXPECT_EQ(picture.h, SCREEN_H);
        EXPECT_EQ(pixel_digest(picture.words.data(), picture.w, picture.h), frame_digest(frame));
    }
}

TEST_F(Pictures, AFileThatCannotBeWrittenLeavesNothing) {
    const std::string long_name(300, 'n');
    EXPECT_NE(write_png_frame(test_frame(false), out, long_name.c_str()), "");
    EXPECT_NE(open_gif(out, long_name.c_str(), 2), "");
    EXPECT_NE(open_y4m(out, long_name.c_str(), 60), "");
    EXPECT_TRUE(entries().empty());
}

TEST_F(Pictures, GifHoldsEachFrameInGreys) {
    SDL_Surface* frame = test_frame(false);
    ASSERT_EQ(open_gif(out, "a.gif", 5), "");
    ASSERT_EQ(add_gif_frame(frame), "");
    surface_word(frame, 1, 0) = 0x808080u;
    ASSERT_EQ(add_gif_frame(frame), "");
    EXPECT_EQ(entries().count("a.gif"), 0u) << "an unfinished GIF is under its name";
    ASSERT_EQ(finish_gif(), "");
    EXPECT_EQ(entries(), std::set<std::string>{"a.gif"});

    int code = 0;
    GifFileType* in = DGifOpenFileName((folder + "/a.gif").c_str(), &code);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(DGifSlurp(in), GIF_OK);
    ASSERT_EQ(in->ImageCount, 2);
    EXPECT_EQ(in->SWidth, SCREEN_W);
    EXPECT_EQ(in->SHeight, SCREEN_H);
    ASSERT_NE(in->SColorMap, nullptr);
    ASSERT_EQ(in->SColorMap->ColorCount, 256);
    for (int i = 0; i < 256; ++i) {
        const GifColorType c = in->SColorMap->Colors[i];
        EXPECT_TRUE(c.Red == i && c.Green == i && c.Blue == i) << i;
    }
    const GifByteType* first = in->SavedImages[0].RasterBits;
    const GifByteType* second = in->SavedImages[1].RasterBits;
    for (int level = 0; level < 256; ++level) EXPECT_EQ(first[level * 3], level);
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(second[1], 0x80);
    GraphicsControlBlock timing;
    ASSERT_EQ(DGifSavedExtensionToGCB(in, 1, &timing), GIF_OK);
    EXPECT_EQ(timing.DelayTime, 5);
    DGifCloseFile(in, &code);
}

TEST_F(Pictures, AbandonedGifOrVideoLeavesNothing) {
    ASSERT_EQ(open_gif(out, "a.gif", 2), "");
    ASSERT_EQ(open_y4m(out, "a.y4m", 2), "");
    ASSERT_EQ(add_gif_frame(test_frame(false)), "");
    ASSERT_EQ(add_y4m_frame(test_frame(false)), "");
    EXPECT_EQ(entries().size(), 2u) << "no temporary files";
    abandon_gif();
    abandon_y4m();
    EXPECT_TRUE(entries().empty());
}

// ---- rendering ----------------------------------------------------------------------

struct Digests {
    std::vector<std::uint64_t> values;
};

bool collect_digest(Uint32, const SDL_Surface* screen, void* context) {
    static_cast<Digests*>(context)->values.push_back(frame_digest(screen));
    return true;
}

// Each render starts the effect afresh, so two renders in one process, with
// any other in between, give the same frames; and the seed matters.
TEST(Render, SameSeedSameFramesFromAnyStart) {
    for (const DemoEntry& demo : DEMOS) {
        Digests first, other, again;
        ASSERT_TRUE(run_offscreen(*demo.hooks, 5, 8, collect_digest, &first));
        ASSERT_TRUE(run_offscreen(*demo.hooks, 6, 8, collect_digest, &other));
        ASSERT_TRUE(run_offscreen(*demo.hooks, 5, 8, collect_digest, &again));
        EXPECT_EQ(first.values, again.values) << demo.name;
        // The morph's cloud is the same for any seed until the sheet phase.
        if (demo.hooks != &MORPH_EFFECT) {
            EXPECT_NE(first.values, other.values) << demo.name;
        }
        EXPECT_NE(first.values[0], first.values[1]) << demo.name;
    }
}

struct StopAt {
    std::uint32_t frame;
    std::uint32_t seen;
};

bool stop_at(Uint32 frame, const SDL_Surface*, void* context) {
    StopAt& s = *static_cast<StopAt*>(context);
    s.seen = frame;
    return frame < s.frame;
}

TEST(Render, FramesCountFrom1AndASinkCanStop) {
    StopAt s = {3, 0};
    EXPECT_FALSE(run_offscreen(VORTEX_EFFECT, 1, 10, stop_at, &s));
    EXPECT_EQ(s.seen, 3u);
    s = {100, 0};
    EXPECT_TRUE(run_offscreen(VORTEX_EFFECT, 1, 10, stop_at, &s));
    EXPECT_EQ(s.seen, 10u);
}

// FNV-1a 64 of the bytes, least significant byte of each word first.
TEST(Render, DigestIsFnv1aOfLittleEndianWords) {
    const std::uint32_t none[1] = {0};
    EXPECT_EQ(pixel_digest(none, 0, 0), 0xcbf29ce484222325ull);  // the offset basis
    // "a" alone is a well-known FNV-1a 64 test vector.
    const std::uint32_t a[1] = {0x61};
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char byte : {0x61, 0, 0, 0}) {
        h ^= byte;
        h *= 0x100000001b3ull;
    }
    EXPECT_EQ(pixel_digest(a, 1, 1), h);
    const std::uint32_t b[1] = {0x61000000u};
    EXPECT_NE(pixel_digest(b, 1, 1), h);
}

struct DigestCheck {
    int frames = 0;
    int mismatched = 0;
};

bool compare_digests(Uint32, const SDL_Surface* screen, void* context) {
    DigestCheck& check = *static_cast<DigestCheck*>(context);
    const auto* words = static_cast<const std::uint32_t*>(screen->pixels);
    ++check.frames;
    check.mismatched += pixel_digest(words, screen->w, screen->h) !=
                        pixel_digest_bytewise(words, screen->w, screen->h);
    return true;
}

// Skipping black blocks gives FNV-1a's own value for any mix of black and
// other words (black bytes inside a word included), wherever a word falls in
// a block and whatever the alignment, and for the demos' frames.
TEST(Render, DigestThatSkipsBlackRunsIsFnv1a) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
    };
    std::vector<Case> cases = {
        {"one black word", {0}},
        {"a black screen", std::vector<std::uint32_t>(SCREEN_W * SCREEN_H, 0)},
        {"black at both ends", {0, 0, 0, 0x050505u, 0, 0}},
        {"black bytes inside words", {0x00000100u, 0x01000000u, 0x00010000u, 0, 0x000000FFu, 0}},
        {"no black", {}},
        {"runs of every length up to 300", {}},
        {"a run longer than 2^17 words", std::vector<std::uint32_t>(140000, 0)},
        {"sparse greys", std::vector<std::uint32_t>(SCREEN_W * SCREEN_H, 0)},
        {"one word at each place of a block of 32", {}},
        {"no black word in a block of 32", std::vector<std::uint32_t>(96, 0x00FFFFFFu)},
        {"the top bit alone, in every lane", std::vector<std::uint32_t>(40, 0x80000000u)},
        {"words past the last whole block", {}},
    };
    for (std::uint32_t i = 0; i < 1000; ++i) cases[4].words.push_back(0x010101u * (i % 255 + 1));
    for (std::uint32_t length = 0; length <= 300; ++length) {
        cases[5].words.push_back(0x808080u);
        cases[5].words.insert(cases[5].words.end(), length, 0u);
    }
    cases[6].words[70000] = 0xFFFFFFu;
    std::uint32_t state = 12345;  // a fixed sequence of positions, 1 word in 100 or so
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        cases[7].words[(state >> 8) % cases[7].words.size()] = 0x010101u * (state >> 24);
    }
    for (int place = 0; place < 33; ++place) {  // a black block of 32 between each
        cases[8].words.insert(cases[8].words.end(), 32 + place, 0u);
        cases[8].words.push_back(0x000100u + static_cast<std::uint32_t>(place));
        cases[8].words.insert(cases[8].words.end(), 63 - place, 0u);
    }
    for (std::uint32_t i = 0; i < 32 + 31; ++i) cases[11].words.push_back(i % 3 ? 0 : i);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.words.size());
        EXPECT_EQ(pixel_digest(c.words.data(), n, 1), pixel_digest_bytewise(c.words.data(), n, 1))
            << c.name;
        // The blocks are read at any alignment: the same words one place on.
        std::vector<std::uint32_t> shifted(c.words.size() + 1);
        std::copy(c.words.begin(), c.words.end(), shifted.begin() + 1);
        EXPECT_EQ(pixel_digest(shifted.data() + 1, n, 1), pixel_digest_bytewise(c.words.data(), n, 1))
            << c.name << ", one word on";
    }
    for (const DemoEntry& demo : DEMOS) {
        DigestCheck check;
        ASSERT_TRUE(run_offscreen(*demo.hooks, GOLDEN_SEED, 40, compare_digests, &check));
        EXPECT_EQ(check.frames, 40) << demo.name;
        EXPECT_EQ(check.mismatched, 0) << demo.name;
    }
}

// ---- the program --------------------------------------------------------------------------

// Far more than any render here takes: a render still running then is killed,
// and the test fails instead of hanging.
constexpr std::chrono::milliseconds RENDER_TIMEOUT{300000};

// lumidrift_render as a user starts it, with no display and an SDL video
// driver that does not exist, as the renderer must need neither.
ChildLaunch render_launch(const std::vector<std::string>& words) {
    ChildLaunch launch;
    launch.argv = {LUMIDRIFT_RENDER};
    launch.argv.insert(launch.argv.end(), words.begin(), words.end());
    launch.env = inherited_environment();
    remove_variable(launch.env, "DISPLAY");
    set_variable(launch.env, "SDL_VIDEODRIVER", "no-such-driver");
    return launch;
}

ChildResult run_render(const std::vector<std::string>& words) {
    return run_child(render_launch(words), RENDER_TIMEOUT);
}

class Program : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        scratch = folder + "-scratch";
        fs::create_directory(scratch);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        TempFolder::TearDown();
    }
    std::string scratch;
};

// The digest lines a render printed, which must come in frame order: frame
// number to digest.
std::map<unsigned, std::string> digest_lines(const std::string& out, const std::string& demo) {
    std::map<unsigned, std::string> digests;
    std::istringstream lines(out);
    std::string name, digest;
    unsigned frame = 0;
    while (lines >> name >> frame >> digest) {
        EXPECT_EQ(name, demo);
        EXPECT_TRUE(digests.empty() || frame > digests.rbegin()->first) << "frame " << frame;
        digests[frame] = digest;
    }
    EXPECT_TRUE(lines.eof()) << "not a digest line: " << out;
    return digests;
}

// The digest of a picture's pixels as --digests prints it, or why it cannot
// be read.
std::string png_digest(const std::string& path) {
    Picture picture;
    const std::string error = read_png(path, picture);
    if (!error.empty()) return error;
    if (picture.w != SCREEN_W || picture.h != SCREEN_H) return path + " is not 800 x 600";
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016" PRIx64,
                  pixel_digest(picture.words.data(), picture.w, picture.h));
    return digest;
}

std::string png_name(const char* demo, unsigned frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%06u.png", demo, frame);
    return name;
}

TEST_F(Program, WritesTheFramesAskedForAndNothingElse) {
    const ChildResult run =
        run_render({"space", std::to_string(GOLDEN_SEED), "3,1,5-9/4", folder, "--gif", "--digests"});
    ASSERT_EQ(run.exit_code(), 0) << describe_status(run.status) << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(entries(), (std::set<std::string>{"space_demo-000001.png", "space_demo-000003.png",
                                                "space_demo-000005.png", "space_demo-000009.png",
                                                "space_demo.gif"}));
    // One digest line per frame, in frame order, each the digest of its picture.
    const std::map<unsigned, std::string> digests = digest_lines(run.out, "space_demo");
    EXPECT_EQ(digests.size(), 4u);
    for (const auto& [frame, digest] : digests)
        EXPECT_EQ(png_digest(folder + "/" + png_name("space_demo", frame)), digest) << frame;

    int code = 0;
    GifFileType* gif = DGifOpenFileName((folder + "/space_demo.gif").c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 4);
    DGifCloseFile(gif, &code);
}

TEST_F(Program, GifAlone) {
    const ChildResult run = run_render({"rotate", "9", "1-4", folder, "--gif", "--no-png"});
    ASSERT_EQ(run.exit_code(), 0) << describe_status(run.status) << ": " << run.err;
    EXPECT_EQ(entries(), std::set<std::string>{"rotate_demo.gif"});
}

TEST_F(Program, HelpAndVersionExplainAndSucceed) {
    const ChildResult help = run_render({"--help"});
    EXPECT_EQ(help.exit_code(), 0) << describe_status(help.status);
    EXPECT_EQ(help.out, render_usage());
    const ChildResult version = run_render({"--version", "space"});
    EXPECT_EQ(version.exit_code(), 0) << describe_status(version.status);
    EXPECT_EQ(version.out, std::string(RENDER_VERSION) + "\n");
    EXPECT_EQ(version.out, "lumidrift_render " LUMIDRIFT_PROJECT_VERSION "\n");
    EXPECT_TRUE(entries().empty());
}

// A bad argument is named on standard error with status 2, and nothing at all
// is written, not even the frames before a bad one.
TEST_F(Program, BadArgumentWritesNothing) {
    const std::string file = scratch + "/a-file";
    std::ofstream(file) << "x";
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    const Case cases[] = {
        {{"tumble", "1", "1", folder}, "unknown demo 'tumble'"},
        {{"space", "1", "1,2,0", folder}, "no frame 0"},
        {{"space", "1", "1", folder + "/missing"}, "No such file"},
        {{"space", "1", "1", file}, "not a folder"},
        {{"space", "one", "1", folder}, "SEED must be a whole number from 0 to 4294967295, not 'one'"},
        {{"space", "-1", "1", folder}, "SEED must be a whole number from 0 to 4294967295, not '-1'"},
        {{"space", "1", "999999999999", folder}, "frames go up to 999999"},
        {{"space", "1", "1-3", "-"}, "standard output takes one PNG, and FRAMES names 3 frames"},
        {{"space", "1", "1", folder, "--fps=60"}, "add --y4m"},
        {{"space", "1", "1", folder, "--gif-delay=5"}, "add --gif"},
        {{"space", "1", "1", folder, "--frames"}, "unknown option '--frames'"},
        {{"space", "1", "1", folder, "--gif=3"}, "unknown option '--gif=3'"},
        {{"space", "1", "1", folder, "-x"}, "unknown option '-x'"},
        {{"space", "1", "1", folder, "--gif-delay"}, "option --gif-delay needs a value"},
        {{"space", "1", "1"}, "missing FOLDER"},
    };
    for (const Case& c : cases) {
        const ChildResult run = run_render(c.words);
        EXPECT_EQ(run.exit_code(), 2) << c.message << ": " << describe_status(run.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(entries().empty()) << c.message;
    }
}

// A folder that takes no file is refused before any frame is drawn: by the
// check up front (status 2) where the permissions tell, as they do for
// anyone but root, or else by the first file (status 1).
TEST_F(Program, FolderThatTakesNoFile) {
    const ChildResult run = run_render({"space", "1", "1-3", "/proc", "--gif", "--digests"});
    EXPECT_EQ(run.exit_code(), geteuid() == 0 ? 1 : 2) << describe_status(run.status) << ": "
                                                       << run.err;
    EXPECT_NE(run.err.find("cannot create a file in folder '/proc'"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

// A render ended by a signal first removes the temporary files it has open,
// and ends as killed by that signal, so a shell sees 128 + its number. The
// frames it finished stay, each complete, each with its digest line; only
// the last one may have been renamed into place just before its line.
TEST_F(Program, SignalLeavesFinishedFramesOnly) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal_number));
        std::error_code ignored;
        for (const std::string& name : entries()) fs::remove(folder + "/" + name, ignored);
        // Its output goes to files, which hold it however long the render
        // runs before the signal.
        const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
        ChildLaunch launch = render_launch(
            {"rotate", std::to_string(GOLDEN_SEED), "1-999999", folder, "--gif", "--digests", "--quiet"});
        launch.out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        launch.err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ChildGuard render;
        if (launch.out_fd >= 0 && launch.err_fd >= 0) render.pid = spawn_child(launch);
        for (const int fd : {launch.out_fd, launch.err_fd})
            if (fd >= 0) close(fd);
        ASSERT_GT(render.pid, 0) << "cannot start " << LUMIDRIFT_RENDER;

        // Mid-render: once a few frames are finished (waiting at most a minute).
        auto finished = [&] {
            int count = 0;
            for (const std::string& name : entries()) count += name[0] != '.';
            return count;
        };
        int status = 0;
        for (int i = 0; i < 6000 && finished() < 6; ++i) {
            ASSERT_FALSE(render.ended(&status)) << "ended before the signal: "
                                                << describe_status(status) << ": "
                                                << read_file(err_path);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(kill(render.pid, signal_number), 0);
        ASSERT_TRUE(render.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << describe_status(status) << ": " << read_file(err_path);

        const std::set<std::string> names = entries();
        const std::map<unsigned, std::string> digests = digest_lines(read_file(out_path), "rotate_demo");
        EXPECT_GE(digests.size(), 5u);
        ASSERT_TRUE(names.size() == digests.size() || names.size() == digests.size() + 1)
            << names.size() << " files, " << digests.size() << " digest lines";
        unsigned frame = 0;
        for (const std::string& name : names) {
            ++frame;
            ASSERT_EQ(name, png_name("rotate_demo", frame)) << "not a finished frame";
            const std::string digest = png_digest(folder + "/" + name);
            if (digests.count(frame))
                EXPECT_EQ(digest, digests.at(frame)) << name;
            else
                EXPECT_EQ(digest.size(), 16u) << digest;
        }
    }
}

// ---- standard output, video, logs, lost output ----------------------------------------

int open_for_child(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// A pseudo-terminal: the child gets the terminal's side, the test reads
// what the child wrote to it from the other.
struct Pty {
    int master = -1, terminal = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name) terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        for (const int fd : {master, terminal})
            if (fd >= 0) close(fd);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // A machine may have no pseudo-terminals at all (a bare chroot without
    // /dev/pts); the terminal cases are then skipped, saying so.
    static bool available() { return Pty().terminal >= 0; }
    // All that has come through so far.
    std::string read_all() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        return text;
    }
};

// Waits, up to the timeout, for done() to hold while the child runs. False
// (with a failure) if the child ended first or the time ran out.
template <typename Done>
bool wait_while_running(ChildGuard& child, Done done, std::chrono::milliseconds timeout,
                        const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (!done()) {
        if (child.ended(&status)) {
            ADD_FAILURE() << "ended before " << what << ": " << describe_status(status);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "no " << what << " within " << timeout.count() << " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

constexpr std::chrono::milliseconds WATCH_TIMEOUT{60000};

int count_lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Standard output gets the very bytes that the folder form writes to a
// file, or the digest lines it prints.
TEST_F(Program, StandardOutputHoldsWhatTheFolderWould) {
    struct Case {
        std::vector<std::string> options;
        const char* frames;
        const char* file;  // what the folder form writes; null: the digests alone
    };
    const Case cases[] = {
        {{}, "197", "space_demo-000197.png"},
        {{"--gif", "--no-png"}, "1-5", "space_demo.gif"},
        {{"--y4m", "--no-png", "--fps", "30"}, "1-3", "space_demo.y4m"},
        {{"--digests", "--no-png"}, "1-3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "digests");
        std::vector<std::string> words = c.options;
        words.insert(words.end(), {"space", std::to_string(GOLDEN_SEED), c.frames});
        words.push_back(folder);
        const ChildResult to_folder = run_render(words);
        words.back() = "-";
        const ChildResult to_stdout = run_render(words);
        ASSERT_EQ(to_folder.exit_code(), 0) << to_folder.err;
        ASSERT_EQ(to_stdout.exit_code(), 0) << to_stdout.err;
        EXPECT_EQ(to_stdout.err, "");
        if (c.file) {
            EXPECT_EQ(entries(), std::set<std::string>{c.file});
            EXPECT_EQ(to_folder.out, "");
            const std::string bytes = read_file(folder + "/" + c.file);
            EXPECT_FALSE(bytes.empty());
            EXPECT_TRUE(to_stdout.out == bytes) << to_stdout.out.size() << " bytes on standard "
                                                << "output, " << bytes.size() << " in the file";
            fs::remove(folder + "/" + c.file);
        } else {
            EXPECT_EQ(digest_lines(to_stdout.out, "space_demo").size(), 3u);
            EXPECT_EQ(to_stdout.out, to_folder.out);
            EXPECT_TRUE(entries().empty());
        }
    }
}

// A picture is never written to a terminal (the digests, text, are), and
// several PNGs are never run together on standard output.
TEST_F(Program, RefusesSeveralPngsOrATerminal) {
    const ChildResult several = run_render({"space", "1", "1,5", "-"});
    EXPECT_EQ(several.exit_code(), 2) << describe_status(several.status);
    EXPECT_NE(several.err.find("standard output takes one PNG"), std::string::npos) << several.err;
    EXPECT_EQ(several.out, "");
    if (!Pty::available()) GTEST_SKIP() << "no pseudo-terminal on this machine";

    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{"space", "1", "1", "-"}, 2},
        {{"--gif", "--no-png", "space", "1", "1-3", "-"}, 2},
        {{"--y4m", "--no-png", "space", "1", "1-3", "-"}, 2},
        {{"--digests", "--no-png", "space", "1", "1-2", "-"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        Pty pty;
        ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
        ChildLaunch launch = render_launch(c.words);
        launch.out_fd = pty.terminal;
        const std::string err_path = scratch + "/stderr";
        launch.err_fd = open_for_child(err_path);
        ChildGuard render;
        render.pid = spawn_child(launch);
        close(launch.err_fd);
        ASSERT_GT(render.pid, 0);
        int status = 0;
        ASSERT_TRUE(render.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << describe_status(status);
        const std::string shown = pty.read_all();
        if (c.status == 2) {
            EXPECT_EQ(shown, "") << "written to the terminal";
            EXPECT_NE(read_file(err_path).find("will not write a picture to a terminal"),
                      std::string::npos)
                << read_file(err_path);
        } else {
            EXPECT_EQ(count_lines(shown), 2) << shown;
        }
    }
}

struct GreyFrames {
    const FrameList* frames;
    std::vector<std::vector<std::uint32_t>> words;  // each frame asked for
};

bool keep_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    GreyFrames& kept = *static_cast<GreyFrames*>(context);
    if (frame_listed(*kept.frames, frame)) {
        const auto* words = static_cast<const std::uint32_t*>(screen->pixels);
        kept.words.emplace_back(words, words + SCREEN_W * SCREEN_H);
    }
    return true;
}

// The video as an encoder reads it: the header's fields, one FRAME per frame
// asked for, each 800 x 600 bytes of luma that are the grey of every pixel
// of the renderer's own frame, so that the frame's digest is --digests'.
TEST_F(Program, Y4mStreamHoldsEachFrameInGrey) {
    const char* const FRAMES = "2,5-7";
    const ChildResult video =
        run_render({"--y4m", "--no-png", "--fps", "48", "rotate", std::to_string(GOLDEN_SEED), FRAMES, "-"});
    ASSERT_EQ(video.exit_code(), 0) << describe_status(video.status) << ": " << video.err;
    const ChildResult digests =
        run_render({"--digests", "--no-png", "rotate", std::to_string(GOLDEN_SEED), FRAMES, "-"});
    ASSERT_EQ(digests.exit_code(), 0) << digests.err;
    const std::map<unsigned, std::string> digest = digest_lines(digests.out, "rotate_demo");
    const std::vector<unsigned> frame_numbers = {2, 5, 6, 7};

    FrameList list;
    ASSERT_EQ(parse_frame_list(FRAMES, list), "");
    GreyFrames expected = {&list, {}};
    ASSERT_TRUE(run_offscreen(VORTEX_EFFECT, GOLDEN_SEED, 7, keep_frame, &expected));
    ASSERT_EQ(expected.words.size(), frame_numbers.size());

    const std::string& y4m = video.out;
    const std::size_t header_end = y4m.find('\n');
    ASSERT_NE(header_end, std::string::npos);
    EXPECT_EQ(y4m.substr(0, header_end), "YUV4MPEG2 W800 H600 F48:1 Ip A1:1 Cmono XCOLORRANGE=FULL");
    constexpr std::size_t PLANE = SCREEN_W * SCREEN_H;
    const std::string FRAME_HEADER = "FRAME\n";
    std::size_t at = header_end + 1, count = 0;
    for (; at < y4m.size(); at += FRAME_HEADER.size() + PLANE, ++count) {
        ASSERT_EQ(y4m.compare(at, FRAME_HEADER.size(), FRAME_HEADER), 0) << "frame " << count;
        ASSERT_LE(at + FRAME_HEADER.size() + PLANE, y4m.size()) << "a frame cut short";
        if (count >= expected.words.size()) continue;
        const auto* luma = reinterpret_cast<const unsigned char*>(y4m.data() + at + FRAME_HEADER.size());
        std::vector<std::uint32_t> words(PLANE);
        int differing = 0;
        for (std::size_t i = 0; i < PLANE; ++i) {
            words[i] = luma[i] * 0x010101u;
            differing += words[i] != expected.words[count][i];
        }
        EXPECT_EQ(differing, 0) << "frame " << frame_numbers[count] << ": pixels not its grey";
        char hex[24];
        std::snprintf(hex, sizeof hex, "%016" PRIx64, pixel_digest(words.data(), SCREEN_W, SCREEN_H));
        EXPECT_EQ(hex, digest.at(frame_numbers[count])) << "frame " << frame_numbers[count];
    }
    EXPECT_EQ(count, frame_numbers.size());
    EXPECT_EQ(at, y4m.size());
}

// A reader that goes away after a few frames ends the render as SIGPIPE
// does, or, with SIGPIPE ignored, with a line and status 1; soon, and
// leaving no file behind either way, the pipe non-blocking or not.
TEST_F(Program, ClosedPipeEndsTheRenderLeavingNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::size_t read_bytes;  // what the reader takes before it closes the pipe
    };
    const std::size_t header = std::strlen("YUV4MPEG2 W800 H600 F120:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n");
    const Case cases[] = {
        {"video", {"--y4m", "--no-png", "rotate", "1", "1-999999", "-"},
         header + 3 * (6 + SCREEN_W * SCREEN_H)},
        {"digests beside a GIF", {"--digests", "--gif", "--no-png", "rotate", "1", "1-999999", folder},
         3 * std::strlen("rotate_demo 1 0123456789abcdef\n")},
    };
    for (const Case& c : cases)
        for (const bool ignored : {false, true})
            for (const bool non_blocking : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (ignored ? ", SIGPIPE ignored" : "") +
                             (non_blocking ? ", non-blocking" : ""));
                int pipe_fds[2];
                ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC | (non_blocking ? O_NONBLOCK : 0)), 0);
                if (non_blocking) fcntl(pipe_fds[0], F_SETFL, 0);  // the reader's end blocks
                ChildLaunch launch = render_launch(c.words);
                launch.out_fd = pipe_fds[1];
                const std::string err_path = scratch + "/stderr";
                launch.err_fd = open_for_child(err_path);
                launch.ignore_sigpipe = ignored;
                ChildGuard render;
                render.pid = spawn_child(launch);
                close(pipe_fds[1]);
                close(launch.err_fd);
                ASSERT_GT(render.pid, 0);
                std::size_t got = 0;
                char buffer[65536];
                while (got < c.read_bytes) {
                    const ssize_t n =
                        read(pipe_fds[0], buffer, std::min(sizeof buffer, c.read_bytes - got));
                    if (n <= 0) break;
                    got += static_cast<std::size_t>(n);
                }
                close(pipe_fds[0]);
                EXPECT_EQ(got, c.read_bytes);
                int status = 0;
                ASSERT_TRUE(render.wait(WATCH_TIMEOUT, &status)) << "went on rendering; killed";
                const std::string err = read_file(err_path);
                if (ignored) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
                        << describe_status(status);
                    EXPECT_NE(err.find("Broken pipe"), std::string::npos) << err;
                    EXPECT_EQ(count_lines(err), 1) << err;
                } else {
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
                        << describe_status(status) << ": " << err;
                }
                EXPECT_TRUE(entries().empty()) << "left " << *entries().begin();
            }
}

// A parent may hand on a pipe it made non-blocking: a write that finds it
// full is then refused (EAGAIN) instead of waiting. The render waits for the
// reader all the same and gives the very bytes the folder form writes; with
// standard error on that pipe too (2>&1), its progress waits as well.
TEST_F(Program, FullNonBlockingPipeIsWaitedOn) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* frames;
        const char* file;  // what the folder form writes; null: the digests alone
        bool errors_too;   // standard error is the same pipe
        std::chrono::milliseconds pause;  // before the reader starts
    };
    using std::chrono::milliseconds;
    // --quiet but where the progress is the point: a slow build's closing line
    // would stand in standard error.
    const Case cases[] = {
        {"the PNG of a frame", {"--quiet"}, "197", "space_demo-000197.png", false,
         milliseconds(300)},
        {"the GIF", {"--quiet", "--gif", "--no-png"}, "1-20", "space_demo.gif", false,
         milliseconds(300)},
        {"the video", {"--quiet", "--y4m", "--no-png"}, "1-5", "space_demo.y4m", false,
         milliseconds(300)},
        {"the digests", {"--quiet", "--digests", "--no-png"}, "1-3000", nullptr, false,
         milliseconds(300)},
        // Stalled past the first second, the render shows progress into the full pipe.
        {"the digests and progress", {"--digests", "--no-png", "--progress"}, "1-3000", nullptr,
         true, milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = c.options;
        words.insert(words.end(), {"space", std::to_string(GOLDEN_SEED), c.frames, folder});
        const ChildResult to_folder = run_render(words);
        ASSERT_EQ(to_folder.exit_code(), 0) << to_folder.err;
        const std::string expected = c.file ? read_file(folder + "/" + c.file) : to_folder.out;
        if (c.file) fs::remove(folder + "/" + c.file);

        words.back() = "-";
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        // The smallest pipe, which even the one PNG fills many times over.
        fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
        ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK), 0);
        ChildLaunch launch = render_launch(words);
        launch.out_fd = pipe_fds[1];
        const std::string err_path = scratch + "/stderr";
        launch.err_fd = c.errors_too ? pipe_fds[1] : open_for_child(err_path);
        ChildGuard render;
        render.pid = spawn_child(launch);
        close(pipe_fds[1]);
        if (!c.errors_too) close(launch.err_fd);
        ASSERT_GT(render.pid, 0);
        // A slow reader: a pause, then a few KB at a time.
        std::this_thread::sleep_for(c.pause);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        close(pipe_fds[0]);
        int status = 0;
        ASSERT_TRUE(render.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << describe_status(status) << ": " << (c.errors_too ? got : read_file(err_path));
        if (c.errors_too) {
            // The progress lines, "space_demo: ...", apart; the digests in order around them.
            std::string digests, progress;
            std::istringstream lines(got);
            for (std::string line; std::getline(lines, line);)
                (line.rfind("space_demo:", 0) == 0 ? progress : digests) += line + "\n";
            EXPECT_EQ(digests, expected);
            EXPECT_NE(progress.find("space_demo: frame "), std::string::npos) << progress;
            EXPECT_NE(progress.find("frames drawn, 3000 digests printed"), std::string::npos) << progress;
        } else {
            EXPECT_EQ(read_file(err_path), "");
            EXPECT_TRUE(got == expected) << got.size() << " bytes read, " << expected.size()
                                         << " in the folder form";
        }
        EXPECT_TRUE(entries().empty()) << "left " << *entries().begin();
    }
}

// Progress goes to a terminal unless --quiet, and elsewhere only with
// --progress: a log of a long render holds no progress lines.
TEST_F(Program, ProgressOnlyOnATerminalUnlessAsked) {
    if (!Pty::available()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    struct Case {
        const char* name;
        const char* option;
        bool terminal;
        const char* shown;  // what progress looks like; null: none at all
    };
    const Case cases[] = {
        {"a file", nullptr, false, nullptr},
        {"a file, --progress", "--progress", false, "\nrotate_demo: frame "},
        {"a terminal", nullptr, true, "\rrotate_demo: frame "},
        {"a terminal, --quiet", "--quiet", true, nullptr},
    };
    struct Running {
        Pty pty;
        ChildGuard render;
        std::string err_path, seen;
        std::string text() { return terminal ? (seen += pty.read_all()) : read_file(err_path); }
        bool terminal = false;
    };
    std::vector<std::unique_ptr<Running>> runs;
    for (const Case& c : cases) {
        auto run = std::make_unique<Running>();
        std::vector<std::string> words = {"--digests", "--no-png", "rotate", "1", "1-999999", folder};
        if (c.option) words.push_back(c.option);
        ChildLaunch launch = render_launch(words);
        run->terminal = c.terminal;
        run->err_path = scratch + "/" + std::to_string(runs.size()) + ".err";
        launch.err_fd = c.terminal ? run->pty.terminal : open_for_child(run->err_path);
        run->render.pid = spawn_child(launch);
        if (!c.terminal) close(launch.err_fd);
        ASSERT_GT(run->render.pid, 0);
        runs.push_back(std::move(run));
    }
    // Progress is due once a render has run a second; those that show none
    // get well over that.
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Running& run = *runs[i];
        const char* shown = cases[i].shown;
        wait_while_running(
            run.render,
            [&] {
                return shown ? std::string("\n").append(run.text()).find(shown) != std::string::npos
                             : std::chrono::steady_clock::now() - started > std::chrono::milliseconds(2500);
            },
            WATCH_TIMEOUT, "progress");
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Running& run = *runs[i];
        kill(run.render.pid, SIGTERM);
        int status = 0;
        EXPECT_TRUE(run.render.wait(RENDER_TIMEOUT, &status));
        const std::string text = run.text();
        if (!cases[i].shown) {
            EXPECT_EQ(text, "") << "progress shown";
        } else if (!cases[i].terminal) {
            EXPECT_EQ(text.find('\r'), std::string::npos) << "a terminal's redrawn line in a file";
        }
    }
}

// The lines a terminal shows for what was written to it: a carriage return
// takes the cursor back to the start of the line, which what follows
// overwrites; trailing blanks are dropped.
std::vector<std::string> terminal_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : text) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// On a terminal that shows both the progress and the digests, each line it
// shows is one or the other, never the two run together, and the progress is
// drawn again below the digest lines.
TEST_F(Program, ProgressAndDigestsOnOneTerminalKeepToTheirLines) {
    if (!Pty::available()) GTEST_SKIP() << "no pseudo-terminal on this machine";
    struct Case {
        const char* name;
        bool digests_to_terminal;  // or to a file
    };
    const Case cases[] = {{"the digests on the terminal", true}, {"the digests in a file", false}};
    const std::regex digest_line("rotate_demo [0-9]+ [0-9a-f]{16}");
    const std::regex progress_line(
        "rotate_demo: frame [0-9]+ of 999999, [0-9]+ of 999999 digests printed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
        ChildLaunch launch =
            render_launch({"--digests", "--no-png", "rotate", "1", "1-999999", folder});
        const std::string out_path = scratch + "/digests";
        launch.out_fd = c.digests_to_terminal ? pty.terminal : open_for_child(out_path);
        launch.err_fd = pty.terminal;
        ChildGuard render;
        render.pid = spawn_child(launch);
        if (!c.digests_to_terminal) close(launch.out_fd);
        ASSERT_GT(render.pid, 0);
        // Progress is shown after a second; then a few digest lines more.
        std::string seen;
        wait_while_running(
            render,
            [&] {
                seen += pty.read_all();
                const std::size_t progress = seen.find("\rrotate_demo: frame ");
                return progress != std::string::npos &&
                       (!c.digests_to_terminal || count_lines(seen.substr(progress)) >= 3);
            },
            WATCH_TIMEOUT, "progress and digests after it");
        kill(render.pid, SIGTERM);
        int status = 0;
        EXPECT_TRUE(render.wait(RENDER_TIMEOUT, &status));
        seen += pty.read_all();
        const std::vector<std::string> lines = terminal_lines(seen);
        int digests = 0, progress = 0;
        for (const std::string& line : lines) {
            if (std::regex_match(line, digest_line)) ++digests;
            else if (std::regex_match(line, progress_line)) ++progress;
            else ADD_FAILURE() << "a line that is neither a digest nor progress: '" << line << "'";
        }
        if (c.digests_to_terminal) {
            // Each progress line shown is blanked for the next digest line,
            // and the render was stopped at some point of that.
            EXPECT_GE(digests, 3);
            EXPECT_NE(seen.find("\n\rrotate_demo: frame "), std::string::npos)
                << "the progress never drawn again below a digest line";
        } else {
            EXPECT_EQ(digests, 0);
            EXPECT_EQ(progress, 1);
            EXPECT_EQ(lines.size(), 1u) << "progress redraws one line";
        }
    }
}

// The closing line, which a render of a second or more prints where standard
// error is no terminal, counts what was written: frames as pictures, or the
// digests when no picture was asked for. 100000 frames take a second or two.
TEST_F(Program, ClosingLineCountsWhatWasWritten) {
    struct Case {
        std::vector<std::string> options;
        const char* frames;
        const char* counted;
    };
    const Case cases[] = {
        {{"--digests", "--no-png"}, "99999,100000", "2 digests printed"},
        {{"--gif", "--no-png", "--digests"}, "100000", "1 frame written"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = c.options;
        words.insert(words.end(), {"space", "1", c.frames, folder});
        SCOPED_TRACE(testing::PrintToString(words));
        const ChildResult run = run_render(words);
        ASSERT_EQ(run.exit_code(), 0) << run.err;
        const std::regex closing("space_demo: 100000 frames drawn, " + std::string(c.counted) +
                                 ", in [0-9]+\\.[0-9] s\n");
        EXPECT_TRUE(std::regex_match(run.err, closing)) << run.err;
    }
}

// Nothing the user closed or lost is taken for written: every write is
// checked, a failed one ends the render with status 1 and removes the file
// it was going into, and no line meant for standard output or error ever
// lands in a picture.
TEST_F(Program, LostOutputIsNeverSuccess) {
    enum Stream { A_FILE, CLOSED, FULL };  // standard input's A_FILE is /dev/null
    struct Case {
        const char* name;
        std::vector<std::string> words;  // FOLDER for the fixture's folder
        Stream in, out, err;
        rlim_t file_size_limit;
        int status;
        const char* message;  // on standard error, when it is a file
        std::set<std::string> left;
    };
    const rlim_t NONE = RLIM_INFINITY;
    const Case cases[] = {
        {"standard output closed", {"--gif", "--no-png", "--digests", "space", "42", "1-5", "FOLDER"},
         A_FILE, CLOSED, A_FILE, NONE, 1, "cannot write the digests to standard output", {}},
        {"standard input and output closed",
         {"--gif", "--no-png", "--digests", "space", "42", "1-5", "FOLDER"},
         CLOSED, CLOSED, A_FILE, NONE, 1, "cannot write the digests to standard output", {}},
        {"standard error closed, progress forced",
         {"--gif", "--no-png", "--digests", "--progress", "rotate", "1", "1-999999", "FOLDER"},
         A_FILE, A_FILE, CLOSED, NONE, 1, nullptr, {}},
        {"standard error closed, nothing to tell it",
         {"--gif", "--no-png", "--digests", "space", "42", "1-5", "FOLDER"},
         A_FILE, A_FILE, CLOSED, NONE, 0, nullptr, {"space_demo.gif"}},
        {"digests to a full disk", {"--digests", "--no-png", "space", "1", "1-3", "FOLDER"},
         A_FILE, FULL, A_FILE, NONE, 1, "cannot write the digests to standard output: No space left", {}},
        {"a PNG to a full disk", {"space", "1", "1", "-"},
         A_FILE, FULL, A_FILE, NONE, 1, "cannot write the PNG to standard output: No space left", {}},
        {"a GIF to a full disk", {"--gif", "--no-png", "space", "1", "1-3", "-"},
         A_FILE, FULL, A_FILE, NONE, 1, "cannot write the GIF to standard output: No space left", {}},
        {"PNGs past a file-size limit", {"rotate", "1", "1-3", "FOLDER"},
         A_FILE, A_FILE, A_FILE, 4096, 1, "rotate_demo-000001.png': File too large", {}},
        {"a GIF past a file-size limit", {"--gif", "--no-png", "rotate", "1", "1-3", "FOLDER"},
         A_FILE, A_FILE, A_FILE, 4096, 1, "rotate_demo.gif': File too large", {}},
        {"a video past a file-size limit", {"--y4m", "--no-png", "rotate", "1", "1-3", "FOLDER"},
         A_FILE, A_FILE, A_FILE, 4096, 1, "rotate_demo.y4m': File too large", {}},
        {"digests past a file-size limit", {"--digests", "--no-png", "space", "1", "1-400", "FOLDER"},
         A_FILE, A_FILE, A_FILE, 4096, 1, "cannot write the digests to standard output: File too large", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        for (const std::string& name : entries()) fs::remove(folder + "/" + name, ignored);
        std::vector<std::string> words = c.words;
        for (std::string& w : words)
            if (w == "FOLDER") w = folder;
        ChildLaunch launch = render_launch(words);
        const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
        std::ofstream(out_path).close();
        std::ofstream(err_path).close();
        const auto stream = [&](Stream s, const std::string& path) {
            return s == CLOSED ? CLOSED_FD
                   : s == FULL ? open("/dev/full", O_WRONLY | O_CLOEXEC)
                               : open_for_child(path);
        };
        launch.in_fd = c.in == CLOSED ? CLOSED_FD : -1;
        launch.out_fd = stream(c.out, out_path);
        launch.err_fd = stream(c.err, err_path);
        launch.file_size_limit = c.file_size_limit;
        ChildGuard render;
        render.pid = spawn_child(launch);
        for (const int fd : {launch.out_fd, launch.err_fd})
            if (fd >= 0) close(fd);
        ASSERT_GT(render.pid, 0);
        int status = 0;
        ASSERT_TRUE(render.wait(WATCH_TIMEOUT, &status)) << "did not end; killed";
        const std::string err = read_file(err_path);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << describe_status(status) << ": " << err;
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_EQ(count_lines(err), 1) << err;
        }
        EXPECT_EQ(entries(), c.left);
        // No byte of anything else in what is left: the digests are digest
        // lines only, and a GIF left holds its five frames.
        if (c.out == A_FILE && c.file_size_limit == NONE)
            digest_lines(read_file(out_path), find_demo(words[words.size() - 4].c_str())->name);
        if (c.left.count("space_demo.gif")) {
            int code = 0;
            GifFileType* gif = DGifOpenFileName((folder + "/space_demo.gif").c_str(), &code);
            ASSERT_NE(gif, nullptr);
            EXPECT_EQ(DGifSlurp(gif), GIF_OK);
            EXPECT_EQ(gif->ImageCount, 5);
            DGifCloseFile(gif, &code);
        }
    }
}

// Every signal whose default action ends a process ends a render that way,
// with no temporary file left beside the pictures it finished.
TEST_F(Program, EveryEndingSignalLeavesNoTemporaryFile) {
    const int SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE,
                           SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
                           SIGPWR,    SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (const int signal_number : SIGNALS) {
        SCOPED_TRACE(std::to_string(signal_number) + " " + strsignal(signal_number));
        std::error_code ignored;
        for (const std::string& name : entries()) fs::remove(folder + "/" + name, ignored);
        const std::string out_path = scratch + "/stdout";
        ChildLaunch launch = render_launch({"--gif", "--y4m", "--digests", "--quiet", "rotate",
                                            std::to_string(GOLDEN_SEED), "1-999999", folder});
        launch.out_fd = open_for_child(out_path);
        ChildGuard render;
        render.pid = spawn_child(launch);
        close(launch.out_fd);
        ASSERT_GT(render.pid, 0);
        // Mid-render: the GIF and the video being written, a few frames done.
        ASSERT_TRUE(wait_while_running(
            render, [&] { return count_lines(read_file(out_path)) >= 3; }, WATCH_TIMEOUT,
            "three frames"));
        ASSERT_EQ(kill(render.pid, signal_number), 0);
        int status = 0;
        ASSERT_TRUE(render.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << describe_status(status);
        for (const std::string& name : entries())
            EXPECT_EQ(name.rfind("rotate_demo-", 0), 0u) << name << " left behind";
    }
}

// The files of a render go into the folder it was given even when that
// folder is renamed meanwhile: into it under its new name, and nothing is
// made where it stood.
TEST_F(Program, ARenamedFolderTakesTheFilesAlong) {
    const std::string moved = scratch + "/moved";
    const auto names_in = [](const std::string& path) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
        return names;
    };
    const auto pictures_in = [&](const std::string& path) {
        int count = 0;
        for (const std::string& name : names_in(path)) count += name.rfind("rotate_demo-", 0) == 0;
        return count;
    };
    const auto rename_while_stopped = [&](ChildGuard& render, const std::string& from,
                                          const std::string& to) {
        kill(render.pid, SIGSTOP);
        fs::rename(from, to);
        kill(render.pid, SIGCONT);
    };

    // A GIF finished after the move.
    ChildGuard render;
    render.pid = spawn_child(render_launch({"--gif", "--no-png", "rotate", "1", "1-300", folder}));
    ASSERT_GT(render.pid, 0);
    ASSERT_TRUE(wait_while_running(
        render, [&] { return !entries().empty(); }, WATCH_TIMEOUT, "the GIF's temporary file"));
    rename_while_stopped(render, folder, moved);
    int status = 0;
    ASSERT_TRUE(render.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
    EXPECT_FALSE(fs::exists(folder)) << "made anew where the folder stood";
    EXPECT_EQ(names_in(moved), std::set<std::string>{"rotate_demo.gif"});

    // PNGs and a GIF cut short by a signal after the move.
    fs::remove(moved + "/rotate_demo.gif");
    fs::rename(moved, folder);
    ChildGuard second;
    second.pid = spawn_child(
        render_launch({"--gif", "--quiet", "rotate", "1", "1-999999", folder}));
    ASSERT_GT(second.pid, 0);
    ASSERT_TRUE(wait_while_running(
        second, [&] { return pictures_in(folder) >= 2; }, WATCH_TIMEOUT, "two pictures"));
    rename_while_stopped(second, folder, moved);
    ASSERT_TRUE(wait_while_running(
        second, [&] { return pictures_in(moved) >= 4; }, WATCH_TIMEOUT, "two more pictures"));
    ASSERT_EQ(kill(second.pid, SIGTERM), 0);
    ASSERT_TRUE(second.wait(RENDER_TIMEOUT, &status)) << "did not end; killed";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_status(status);
    EXPECT_FALSE(fs::exists(folder)) << "made anew where the folder stood";
    for (const std::string& name : names_in(moved))
        EXPECT_EQ(name.rfind("rotate_demo-", 0), 0u) << name << " left behind";
    fs::rename(moved, folder);  // for the fixture to remove
}

const char* const FFMPEG = LUMIDRIFT_FFMPEG;
const char* const FFPROBE = LUMIDRIFT_FFPROBE;

// The README's video recipes, each line "lumidrift_render --y4m --no-png
// rotate 1 1-2000 - | ffmpeg -i - ENCODER FILE".
struct VideoRecipe {
    std::vector<std::string> encoder;
    std::string file;
};

std::vector<VideoRecipe> readme_video_recipes() {
    static const std::regex RECIPE(
        R"(^    lumidrift_render --y4m --no-png rotate 1 1-2000 - \| ffmpeg -i - (.+) (rotate\.[a-z0-9]+)$)");
    std::vector<VideoRecipe> recipes;
    std::istringstream readme(read_file(LUMIDRIFT_README));
    for (std::string line; std::getline(readme, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, RECIPE)) continue;
        VideoRecipe recipe{{}, m[2]};
        std::istringstream words(m[1]);
        for (std::string word; words >> word;) recipe.encoder.push_back(word);
        recipes.push_back(recipe);
    }
    return recipes;
}

// What of a frame a video lost: the stars (crosses of five pixels of one
// grey) that came back black, and the pixels of the frame's stars whose
// grey came back further off than the tolerance.
struct FrameLoss {
    int stars = 0, stars_lost = 0, pixels_off = 0, worst = 0;
    std::string first_lost;
};

FrameLoss compare_stars(const std::vector<std::uint32_t>& frame, const unsigned char* decoded, int tolerance) {
    FrameLoss loss;
    for (int i = 0; i < SCREEN_W * SCREEN_H; ++i) {
        const int grey = static_cast<int>(frame[static_cast<std::size_t>(i)] & 0xFFu);
        if (grey == 0) continue;
        const int off = std::abs(static_cast<int>(decoded[i]) - grey);
        loss.worst = std::max(loss.worst, off);
        loss.pixels_off += off > tolerance;
        const int x = i % SCREEN_W, y = i / SCREEN_W;
        if (x == 0 || x == SCREEN_W - 1 || y == 0 || y == SCREEN_H - 1) continue;
        const int cross[5] = {i, i - 1, i + 1, i - SCREEN_W, i + SCREEN_W};
        bool star = true, lit = false;
        for (const int p : cross) {
            star = star && (frame[static_cast<std::size_t>(p)] & 0xFFu) == static_cast<std::uint32_t>(grey);
            lit = lit || decoded[p] != 0;
        }
        if (!star) continue;
        ++loss.stars;
        if (lit) continue;
        if (++loss.stars_lost == 1)
            loss.first_lost = "grey " + std::to_string(grey) + " at " + std::to_string(x) + "," + std::to_string(y);
    }
    return loss;
}

// The README's video recipes, the manual's and --help's the same, on the
// stretch of rotate_demo around frame 500 of the golden seed: each video is
// 800 x 600 in 4:2:0, which every browser plays, at the video's rate, with
// every frame, and decoded it shows every star of every frame, none gone
// black, each pixel of a star within a few levels of its grey (the greys
// from 1 up, which a video of limited range would have blackened below 16).
TEST_F(Program, TheReadmeVideoRecipesKeepEveryStar) {
    if (access(FFMPEG, X_OK) != 0 || access(FFPROBE, X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed: the README's video recipes are not tried";
    const std::vector<VideoRecipe> recipes = readme_video_recipes();
    std::set<std::string> kinds;
    for (const VideoRecipe& r : recipes) kinds.insert(fs::path(r.file).extension());
    ASSERT_EQ(kinds, (std::set<std::string>{".mp4", ".webm"})) << "the README's recipes are not an MP4 and a WebM";

    // Every recipe's encoder words in the manual, whose minus signs are "\-".
    std::string manual = read_file(LUMIDRIFT_RENDER_MANUAL);
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.erase(at, 1);
    std::string usage = render_usage();
    for (std::size_t at; (at = usage.find(" \\\n")) != std::string::npos;)
        usage.erase(at + 1, usage.find_first_not_of(' ', at + 3) - at - 1);

    constexpr int TOLERANCE = 4;  // levels
    const char* const FRAMES = "477-500";
    FrameList list;
    ASSERT_EQ(parse_frame_list(FRAMES, list), "");
    GreyFrames frames = {&list, {}};
    ASSERT_TRUE(run_offscreen(VORTEX_EFFECT, GOLDEN_SEED, last_listed_frame(list), keep_frame, &frames));

    for (const VideoRecipe& c : recipes) {
        std::string words;
        for (const std::string& w : c.encoder) words += (words.empty() ? "" : " ") + w;
        SCOPED_TRACE(c.file + ": " + words);
        EXPECT_NE(manual.find("ffmpeg -i - " + words + " " + c.file), std::string::npos)
            << "the manual's recipe is not the README's";
        if (c.file == "rotate.mp4") {
            EXPECT_NE(usage.find("ffmpeg -i - " + words + " " + c.file), std::string::npos)
                << "--help's recipe is not the README's";
        }
        const std::string video = scratch + "/" + c.file;
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        ChildLaunch render = render_launch({"--y4m", "--no-png", "rotate", std::to_string(GOLDEN_SEED), FRAMES, "-"});
        render.out_fd = pipe_fds[1];
        ChildLaunch encoder{.argv = {FFMPEG, "-nostdin", "-loglevel", "error", "-i", "-"},
                            .env = inherited_environment(),
                            .in_fd = pipe_fds[0],
                            .err_fd = open_for_child(scratch + "/ffmpeg.err")};
        encoder.argv.insert(encoder.argv.end(), c.encoder.begin(), c.encoder.end());
        encoder.argv.push_back(video);
        ChildGuard rendering, encoding;
        rendering.pid = spawn_child(render);
        encoding.pid = spawn_child(encoder);
        for (const int fd : {pipe_fds[0], pipe_fds[1], encoder.err_fd}) close(fd);
        ASSERT_GT(rendering.pid, 0);
        ASSERT_GT(encoding.pid, 0);
        int status = 0;
        ASSERT_TRUE(rendering.wait(RENDER_TIMEOUT, &status)) << "the render did not end; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
        ASSERT_TRUE(encoding.wait(RENDER_TIMEOUT, &status)) << "ffmpeg did not end; killed";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << describe_status(status) << ": " << read_file(scratch + "/ffmpeg.err");
        const ChildResult probe = run_child(
            {.argv = {FFPROBE, "-v", "error", "-count_frames", "-select_streams", "v:0",
                      "-show_entries", "stream=width,height,pix_fmt,r_frame_rate,nb_read_frames", "-of",
                      "csv=p=0", video},
             .env = inherited_environment()},
            RENDER_TIMEOUT);
        EXPECT_EQ(probe.exit_code(), 0) << probe.err;
        EXPECT_EQ(probe.out, "800,600,yuv420p,120/1,24\n");

        // Decoded as a player shows it, in full-range grey.
        const ChildResult decoded = run_child(
            {.argv = {FFMPEG, "-nostdin", "-loglevel", "error", "-i", video, "-f", "rawvideo", "-pix_fmt",
                      "gray", "-"},
             .env = inherited_environment()},
            RENDER_TIMEOUT);
        ASSERT_EQ(decoded.exit_code(), 0) << decoded.err;
        constexpr std::size_t PLANE = SCREEN_W * SCREEN_H;
        ASSERT_EQ(decoded.out.size(), PLANE * frames.words.size());
        for (std::size_t f = 0; f < frames.words.size(); ++f) {
            const auto* plane = reinterpret_cast<const unsigned char*>(decoded.out.data() + f * PLANE);
            const FrameLoss loss = compare_stars(frames.words[f], plane, TOLERANCE);
            const std::string frame = "frame " + std::to_string(477 + f);
            EXPECT_GT(loss.stars, 100) << frame;
            EXPECT_EQ(loss.stars_lost, 0) << frame << ": " << loss.stars_lost << " of " << loss.stars
                                          << " stars came back black, the first of " << loss.first_lost;
            EXPECT_EQ(loss.pixels_off, 0) << frame << ": " << loss.pixels_off << " pixels of stars more than "
                                          << TOLERANCE << " levels off, up to " << loss.worst;
        }
    }
}

}  // namespace
