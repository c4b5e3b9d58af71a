// The frame renderer: its frame lists and arguments, its picture files, and
// the lumidrift_render program as a user runs it.
#include "args.h"
#include "frame_list.h"
#include "picture.h"
#include "platform_null.h"
#include "render.h"

#include "cube.h"
#include "morph.h"
#include "vortex.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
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

TEST(FrameList, reads_frames_and_ranges) {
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
        char error[PARSE_ERROR_SIZE] = "";
        ASSERT_TRUE(parse_frame_list(c.text, list, error, sizeof error)) << c.text << ": " << error;
        EXPECT_EQ(listed(list), c.frames) << c.text;
        EXPECT_EQ(last_listed_frame(list), c.frames.back()) << c.text;
        EXPECT_EQ(count_listed_frames(list), c.frames.size()) << c.text;
        EXPECT_FALSE(frame_listed(list, 0)) << c.text;
    }
}

TEST(FrameList, rejects_bad_lists_saying_why) {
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
        char error[PARSE_ERROR_SIZE] = "";
        EXPECT_FALSE(parse_frame_list(c.text, list, error, sizeof error)) << "'" << c.text << "'";
        EXPECT_NE(std::strstr(error, c.reason), nullptr)
            << "'" << c.text << "' gave: " << error;
    }
}

TEST(FrameList, holds_a_bounded_number_of_items) {
    std::string text = "1";
    for (int i = 2; i <= FRAME_LIST_MAX_ITEMS; ++i) text += "," + std::to_string(i);
    FrameList list;
    char error[PARSE_ERROR_SIZE] = "";
    ASSERT_TRUE(parse_frame_list(text.c_str(), list, error, sizeof error)) << error;
    EXPECT_EQ(count_listed_frames(list), static_cast<std::uint32_t>(FRAME_LIST_MAX_ITEMS));
    text += ",100";
    EXPECT_FALSE(parse_frame_list(text.c_str(), list, error, sizeof error));
    EXPECT_NE(std::strstr(error, "more than"), nullptr) << error;
}

TEST(WholeNumber, reads_digits_up_to_a_bound) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"1700000000", true, 1700000000u},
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
        char error[PARSE_ERROR_SIZE] = "";
        EXPECT_EQ(parse_whole_number(c.text, 0xFFFFFFFFu, "seed", value, error, sizeof error), c.ok)
            << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        } else {
            EXPECT_NE(std::strstr(error, "seed"), nullptr) << error;
        }
    }
}

// ---- arguments --------------------------------------------------------------------------

ArgsResult parse(std::vector<const char*> words, RenderArgs& args, std::string& error) {
    words.insert(words.begin(), "lumidrift_render");
    char message[PARSE_ERROR_SIZE + PICTURE_PATH_SIZE] = "";
    const ArgsResult result = parse_render_args(static_cast<int>(words.size()),
                                                const_cast<char**>(words.data()), args, message,
                                                sizeof message);
    error = message;
    return result;
}

TEST(RenderArgs, names_each_demo_by_program_or_short_name) {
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
    EXPECT_EQ(find_render_demo("Space"), nullptr);
    EXPECT_EQ(find_render_demo("space_dem"), nullptr);
}

TEST(RenderArgs, reads_options_anywhere) {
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

TEST(RenderArgs, help_wins_over_anything) {
    RenderArgs args;
    std::string error;
    EXPECT_EQ(parse({"--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"nonsense", "0", "--help"}, args, error), ARGS_HELP);
    EXPECT_EQ(parse({"-h"}, args, error), ARGS_HELP);
    for (const char* word : {"DEMO", "SEED", "FRAMES", "FOLDER", "--gif", "--gif-delay",
                             "--no-png", "--digests", "--quiet", "1,197,500-520/5"})
        EXPECT_NE(std::strstr(RENDER_USAGE, word), nullptr) << word;
}

TEST(RenderArgs, rejects_bad_words_saying_why) {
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
    std::set<std::string> entries(const std::string& path) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> entries() const { return entries(folder); }

    std::string folder;
};

using OutputFolder = TempFolder;

TEST_F(OutputFolder, must_exist_be_a_folder_and_take_a_file) {
    char error[PICTURE_ERROR_SIZE] = "";
    EXPECT_TRUE(check_output_folder(folder.c_str(), error, sizeof error)) << error;
    EXPECT_TRUE(entries().empty()) << "the probe file stays behind";

    const std::string missing = folder + "/missing";
    EXPECT_FALSE(check_output_folder(missing.c_str(), error, sizeof error));
    EXPECT_NE(std::strstr(error, "No such file"), nullptr) << error;

    const std::string file = folder + "/file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(check_output_folder(file.c_str(), error, sizeof error));
    EXPECT_NE(std::strstr(error, "not a folder"), nullptr) << error;

    // No one, root included, creates files in /proc.
    EXPECT_FALSE(check_output_folder("/proc", error, sizeof error));
    EXPECT_NE(std::strstr(error, "cannot create a file in folder '/proc'"), nullptr) << error;

    if (geteuid() != 0) {  // root writes into a read-only folder all the same
        const std::string locked = folder + "/locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(check_output_folder(locked.c_str(), error, sizeof error));
        EXPECT_NE(std::strstr(error, "Permission denied"), nullptr) << error;
    }
}

// A small frame with every kind of pixel the demos draw, and optionally one
// they never draw.
SDL_Surface* test_frame(bool with_colour) {
    SDL_Surface* s = offscreen_screen();
    std::memset(s->pixels, 0, static_cast<std::size_t>(s->pitch) * s->h);
    std::uint32_t* p = static_cast<std::uint32_t*>(s->pixels);
    for (int level = 0; level < 256; ++level)
        p[level * 3] = static_cast<std::uint32_t>(level) * 0x010101u;
    p[SCREEN_W * SCREEN_H - 1] = 0xFFFFFFu;
    if (with_colour) p[SCREEN_W * 300 + 400] = 0x123456u;
    return s;
}

bool same_pixels(const SDL_Surface* s, const std::vector<std::uint32_t>& words) {
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (frame_pixel(s, x, y) != words[static_cast<std::size_t>(y) * s->w + x]) return false;
    return true;
}

// The byte of a PNG's header that says grey (0) or RGB (2).
int png_colour_type(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[26] = {};
    in.read(header, sizeof header);
    return static_cast<unsigned char>(header[25]);
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

using Pictures = TempFolder;

TEST_F(Pictures, png_keeps_every_pixel_grey_or_not) {
    struct Case {
        bool with_colour;
        int colour_type;
    };
    for (const Case c : {Case{false, 0}, Case{true, 2}}) {
        SDL_Surface* frame = test_frame(c.with_colour);
        char error[PICTURE_ERROR_SIZE] = "";
        EXPECT_EQ(frame_is_grey(frame), !c.with_colour);
        ASSERT_TRUE(write_png_frame(frame, folder.c_str(), "f.png", error, sizeof error)) << error;
        EXPECT_EQ(entries(), std::set<std::string>{"f.png"}) << "temporary file left";
        const std::string path = folder + "/f.png";
        EXPECT_EQ(png_colour_type(path), c.colour_type);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~current_umask()))
            << "not the permissions of a plain new file";

        std::vector<std::uint32_t> words(static_cast<std::size_t>(SCREEN_W) * SCREEN_H);
        int w = 0, h = 0;
        ASSERT_TRUE(read_png_frame(path.c_str(), words.data(), words.size(), w, h, error,
                                   sizeof error))
            << error;
        EXPECT_EQ(w, SCREEN_W);
        EXPECT_EQ(h, SCREEN_H);
        EXPECT_TRUE(same_pixels(frame, words));
        EXPECT_EQ(pixel_digest(words.data(), w, h), frame_digest(frame));
    }
}

TEST_F(Pictures, gif_holds_each_frame_in_greys) {
    SDL_Surface* frame = test_frame(false);
    GifOutput gif;
    char error[PICTURE_ERROR_SIZE] = "";
    ASSERT_TRUE(open_gif(gif, folder.c_str(), "a.gif", frame->w, frame->h, 5, error, sizeof error))
        << error;
    ASSERT_TRUE(add_gif_frame(gif, frame, error, sizeof error)) << error;
    static_cast<std::uint32_t*>(frame->pixels)[1] = 0x808080u;
    ASSERT_TRUE(add_gif_frame(gif, frame, error, sizeof error)) << error;
    EXPECT_EQ(entries().count("a.gif"), 0u) << "an unfinished GIF is under its name";
    ASSERT_TRUE(finish_gif(gif, error, sizeof error)) << error;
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

TEST_F(Pictures, abandoned_gif_leaves_nothing) {
    SDL_Surface* frame = test_frame(false);
    GifOutput gif;
    char error[PICTURE_ERROR_SIZE] = "";
    ASSERT_TRUE(open_gif(gif, folder.c_str(), "a.gif", frame->w, frame->h, 2, error, sizeof error));
    ASSERT_TRUE(add_gif_frame(gif, frame, error, sizeof error)) << error;
    abandon_gif(gif);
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
TEST(Render, same_seed_same_frames_from_any_start) {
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

TEST(Render, frames_count_from_1_and_a_sink_can_stop) {
    StopAt s = {3, 0};
    EXPECT_FALSE(run_offscreen(VORTEX_EFFECT, 1, 10, stop_at, &s));
    EXPECT_EQ(s.seen, 3u);
    s = {100, 0};
    EXPECT_TRUE(run_offscreen(VORTEX_EFFECT, 1, 10, stop_at, &s));
    EXPECT_EQ(s.seen, 10u);
}

// FNV-1a 64 of the bytes, least significant byte of each word first.
TEST(Render, digest_is_fnv1a_of_little_endian_words) {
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

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs lumidrift_render with no display and an SDL video driver that does not
// exist: the renderer must need neither.
ProgramRun run_render(const std::vector<std::string>& words, const std::string& scratch) {
    const std::string out = scratch + "/stdout", err = scratch + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(LUMIDRIFT_RENDER));
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        unsetenv("DISPLAY");
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        execv(LUMIDRIFT_RENDER, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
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

TEST_F(Program, writes_the_frames_asked_for_and_nothing_else) {
    const ProgramRun run = run_render(
        {"space", "1700000000", "3,1,5-9/4", folder, "--gif", "--digests"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(entries(), (std::set<std::string>{"space_demo-000001.png", "space_demo-000003.png",
                                                "space_demo-000005.png", "space_demo-000009.png",
                                                "space_demo.gif"}));
    // One digest line per frame, in frame order, each the digest of its picture.
    std::istringstream lines(run.out);
    for (unsigned frame : {1u, 3u, 5u, 9u}) {
        std::string demo;
        unsigned number = 0;
        std::string digest;
        ASSERT_TRUE(lines >> demo >> number >> digest);
        EXPECT_EQ(demo, "space_demo");
        EXPECT_EQ(number, frame);
        char name[64];
        std::snprintf(name, sizeof name, "/space_demo-%06u.png", frame);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(SCREEN_W) * SCREEN_H);
        int w = 0, h = 0;
        char error[PICTURE_ERROR_SIZE];
        ASSERT_TRUE(read_png_frame((folder + name).c_str(), words.data(), words.size(), w, h,
                                   error, sizeof error))
            << error;
        char expected[24];
        std::snprintf(expected, sizeof expected, "%016" PRIx64, pixel_digest(words.data(), w, h));
        EXPECT_EQ(digest, expected) << frame;
    }
    std::string rest;
    EXPECT_FALSE(lines >> rest) << rest;

    int code = 0;
    GifFileType* gif = DGifOpenFileName((folder + "/space_demo.gif").c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 4);
    DGifCloseFile(gif, &code);
}

TEST_F(Program, gif_alone) {
    const ProgramRun run = run_render({"rotate", "9", "1-4", folder, "--gif", "--no-png"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(entries(), std::set<std::string>{"rotate_demo.gif"});
}

TEST_F(Program, help_explains_and_succeeds) {
    const ProgramRun run = run_render({"--help"}, scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, RENDER_USAGE);
    EXPECT_TRUE(entries().empty());
}

// A bad argument is named on standard error with status 2, and nothing at all
// is written, not even the frames before a bad one.
TEST_F(Program, bad_argument_writes_nothing) {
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
        {{"space", "1", "1", "/proc", "--gif"}, "cannot create a file in folder '/proc'"},
        {{"space", "one", "1", folder}, "seed 'one'"},
        {{"space", "1", "1", folder, "--frames"}, "unknown option"},
        {{"space", "1", "1"}, "missing FOLDER"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_render(c.words, scratch);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(entries().empty()) << c.message;
    }
}

}  // namespace
