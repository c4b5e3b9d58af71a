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

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
        {"1000000", "past the last frame"},
        {"1-99999999999999999999", "past the last frame"},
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
    for (int i = 2; i <= FRAME_LIST_MAX_ITEMS; ++i) text += "," + std::to_string(i);
    FrameList list;
    ASSERT_EQ(parse_frame_list(text.c_str(), list), "");
    EXPECT_EQ(count_listed_frames(list), static_cast<std::uint32_t>(FRAME_LIST_MAX_ITEMS));
    text += ",100";
    EXPECT_NE(parse_frame_list(text.c_str(), list).find("more than"), std::string::npos);
}

TEST(WholeNumber, ReadsDigitsUpToABound) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"1234567890", true, 1234567890u},
        {"4294967296", false, 0},
        {"99999999999999999999999", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t value = 7;
        const std::string error = parse_whole_number(c.text, 0xFFFFFFFFu, "seed", value);
        EXPECT_EQ(error.empty(), c.ok) << "'" << c.text << "': " << error;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_EQ(error.find("seed '"), 0u) << error;
        }
    }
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
                     "dir", "--no-png", "--quiet"},
                    args, error),
              ARGS_RUN)
        << error;
    EXPECT_EQ(args.seed, 4294967295u);
    EXPECT_EQ(listed(args.frames), (std::vector<std::uint32_t>{1, 3, 6, 9}));
    EXPECT_STREQ(args.folder, "dir");
    EXPECT_TRUE(args.gif);
    EXPECT_EQ(args.gif_delay_cs, 7);
    EXPECT_FALSE(args.png);
    EXPECT_TRUE(args.digests);
    EXPECT_TRUE(args.quiet);

    ASSERT_EQ(parse({"rotate", "0", "5", "d", "--gif-delay", "12"}, args, error), ARGS_RUN)
        << error;
    EXPECT_EQ(args.gif_delay_cs, 12);
    EXPECT_TRUE(args.png);
    EXPECT_FALSE(args.gif);
    EXPECT_FALSE(args.digests);
    EXPECT_FALSE(args.quiet);

    // After "--" a word that looks like an option is a folder name.
    ASSERT_EQ(parse({"space", "1", "1", "--", "--gif"}, args, error), ARGS_RUN) << error;
    EXPECT_STREQ(args.folder, "--gif");
    EXPECT_FALSE(args.gif);
}

TEST(RenderArgs, HelpWinsOverAnything) {
    RenderArgs args;
    std::string error;
    EXPECT_EQ(parse({"--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"nonsense", "0", "--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"-h"}, args, error), ARGS_HELP);
    for (const char* word : {"DEMO", "SEED", "FRAMES", "FOLDER", "--gif", "--gif-delay",
                             "--no-png", "--digests", "--quiet", "1,197,500-520/5"})
        EXPECT_NE(std::strstr(RENDER_USAGE, word), nullptr) << word;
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
        {{"space", "-1", "1", "d"}, "unknown option '-1'"},
        {{"space", "x", "1", "d"}, "seed 'x'"},
        {{"space", "4294967296", "1", "d"}, "too large"},
        {{"space", "1", "0", "d"}, "no frame 0"},
        {{"space", "1", "1", ""}, "folder name is empty"},
        {{"space", "1", "1", "d", "--png"}, "unknown option '--png'"},
        {{"space", "1", "1", "d", "--gif-delay"}, "needs a value"},
        {{"space", "1", "1", "d", "--gif-delay=-2"}, "GIF delay"},
        {{"space", "1", "1", "d", "--gif-delay=65536"}, "too large"},
        {{"space", "1", "1", "d", "--no-png"}, "nothing to do"},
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
    EXPECT_EQ(check_output_folder(folder.c_str()), "");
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
        const std::string error = check_output_folder(c.path.c_str());
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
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

using Pictures = TempFolder;

TEST_F(Pictures, PngKeepsEveryPixelGreyOrNot) {
    struct Case {
        bool with_colour;
        int colour_type;
    };
    for (const Case c : {Case{false, 0}, Case{true, 2}}) {
        SDL_Surface* frame = test_frame(c.with_colour);
        ASSERT_EQ(write_png_frame(frame, folder.c_str(), "f.png"), "");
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
    EXPECT_NE(write_png_frame(test_frame(false), folder.c_str(), long_name.c_str()), "");
    EXPECT_NE(open_gif(folder.c_str(), long_name.c_str(), 2), "");
    EXPECT_TRUE(entries().empty());
}

TEST_F(Pictures, GifHoldsEachFrameInGreys) {
    SDL_Surface* frame = test_frame(false);
    ASSERT_EQ(open_gif(folder.c_str(), "a.gif", 5), "");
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

TEST_F(Pictures, AbandonedGifLeavesNothing) {
    ASSERT_EQ(open_gif(folder.c_str(), "a.gif", 2), "");
    ASSERT_EQ(add_gif_frame(test_frame(false)), "");
    abandon_gif();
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

TEST_F(Program, HelpExplainsAndSucceeds) {
    const ChildResult run = run_render({"--help"});
    EXPECT_EQ(run.exit_code(), 0) << describe_status(run.status);
    EXPECT_EQ(run.out, RENDER_USAGE);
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
        {{"space", "one", "1", folder}, "seed 'one'"},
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

}  // namespace
