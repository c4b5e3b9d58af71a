// SPDX-License-Identifier: Zlib
// End-to-end tests of lumidrift_saver: the built program started as a
// screensaver daemon, a settings dialog or a user starts it, on a real X
// server (Xvfb), judged by what shows on the screen, its exit status, its
// standard error and the files around it.
//
// The test keeps a connection of its own to each server: it makes the small
// windows a settings dialog would give the saver, destroys them, reads back
// what they show (XGetImage, as xwd does) and watches for windows being made.
// A frame is picked reliably with --frames N: the saver keeps its Nth frame
// in the window until it is ended, and that frame is compared with the
// offscreen run of the same seed, the frames the renderer writes.
#include "add_hacks.h"
#include "args.h"
#include "demo_list.h"
#include "platform_offscreen.h"
#include "support.h"
#include "window_frames.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const char* const SAVER = LUMIDRIFT_SAVER;
const char* const XDOTOOL = LUMIDRIFT_XDOTOOL;
const char* const XSCREENSAVER = LUMIDRIFT_XSCREENSAVER;
const char* const XSCREENSAVER_COMMAND = LUMIDRIFT_XSCREENSAVER_COMMAND;
const char* const XSCREENSAVER_SETTINGS = LUMIDRIFT_XSCREENSAVER_SETTINGS;
constexpr bool SANITIZED = LUMIDRIFT_SANITIZED_DEMOS;

// XScreenSaver refuses to run hacks as root, and a file the saver might
// write must not fail for want of permission: such runs are nobody's.
constexpr uid_t NOBODY = 65534;

// Bounds for every wait. The ends the saver promises within 100 ms (a
// signal, its window destroyed) are allowed a second, and the hack's end
// once the daemon's graphics process ends it (within a second) two, for a
// loaded machine; none is reached by a healthy run. Deactivated, the daemon
// sends its graphics process SIGTERM, which that process looks at only when
// its wait for X events ends: on a loaded machine the signal can land just
// after the events the command raised were read, and the process then
// sleeps out its timer (about 5 s) before it ends the hack. That wait is
// the daemon's own, whatever the hack does, so it is allowed for too.
constexpr milliseconds START_TIMEOUT{10000};  // a server starting, a first frame showing
constexpr milliseconds RUN_TIMEOUT{30000};    // a --frames run to its last frame
constexpr milliseconds EXIT_TIMEOUT{5000};    // an end with no bound of its own
constexpr milliseconds QUIET_END_BOUND{1000};
constexpr milliseconds HACK_END_BOUND{2000};
constexpr milliseconds DAEMON_TIMER{6000};
constexpr milliseconds POLL_STEP{20};

const unsigned SEED = GOLDEN_SEED + 1;  // any seed; not the pinned one

// Where --fps draws: its line, on black, in the bottom left corner.
constexpr int FPS_CORNER_W = 240, FPS_CORNER_H = 40;

bool executable(const char* path) { return path && *path && access(path, X_OK) == 0; }

// ---- pictures ---------------------------------------------------------------

// What a window shows, or a frame the offscreen run drew: 0xRRGGBB words.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * w + x]; }
};

// Frame `frame` of the demo from the seed, as the renderer draws it.
Picture offscreen_frame(const DemoEntry& demo, unsigned seed, Uint32 frame) {
    Picture p;
    p.w = SCREEN_W;
    p.h = SCREEN_H;
    p.rgb = renderer_frame(*demo.hooks, seed, frame);
    return p;
}

// Where the two differ, for a failure message; "" if they are the same.
std::string difference(const Picture& got, const Picture& want) {
    return picture_difference(got.w, got.h, got.rgb, want.w, want.h, want.rgb);
}

long lit_pixels(const Picture& p) {
    long n = 0;
    for (const std::uint32_t v : p.rgb) n += v != 0;
    return n;
}

// The k x k block at (x, y) is all of one word, which it gives; 0 if not.
std::uint32_t block(const Picture& p, int x, int y, int k) {
    if (x < 0 || y < 0 || x + k > p.w || y + k > p.h) return 0;
    const std::uint32_t v = p.at(x, y);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
            if (p.at(x + i, y + j) != v) return 0;
    return v;
}

// Stars drawn whole and crisp at a factor k: a k x k block of one grey
// whose four neighbouring blocks have its grey and whose four diagonal
// blocks are black. At 1x, a lit pixel with its four neighbours of its grey
// and black corners. A block the crosses' grid does not align with fails:
// one of its neighbours straddles grey and black.
long whole_crosses(const Picture& p, int k = 1) {
    long n = 0;
    for (int y = k; y + 2 * k <= p.h; ++y)
        for (int x = k; x + 2 * k <= p.w; ++x) {
            const std::uint32_t v = p.at(x, y);
            if (v == 0 || block(p, x, y, k) != v || block(p, x - k, y, k) != v || block(p, x + k, y, k) != v ||
                block(p, x, y - k, k) != v || block(p, x, y + k, k) != v)
                continue;
            bool corners_black = true;
            for (const auto& [dx, dy] : {std::pair{-k, -k}, std::pair{k, -k}, std::pair{-k, k}, std::pair{k, k}})
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i) corners_black &= p.at(x + dx + i, y + dy + j) == 0;
            n += corners_black;
        }
    return n;
}

// Stars a frame shows as crosses: a lit pixel with its four neighbours of
// its grey, whatever its corners hold (another star may touch it there).
long frame_crosses(const Picture& p) {
    long n = 0;
    for (int y = 1; y + 1 < p.h; ++y)
        for (int x = 1; x + 1 < p.w; ++x) {
            const std::uint32_t v = p.at(x, y);
            n += v != 0 && p.at(x - 1, y) == v && p.at(x + 1, y) == v && p.at(x, y - 1) == v && p.at(x, y + 1) == v;
        }
    return n;
}

// Crosses as the eye reads them in a small window: five pixels of one grey
// in a cross, the four corners of another grey or black.
long visible_crosses(const Picture& p) {
    long n = 0;
    for (int y = 1; y + 1 < p.h; ++y)
        for (int x = 1; x + 1 < p.w; ++x) {
            const std::uint32_t v = p.at(x, y);
            if (v == 0 || p.at(x - 1, y) != v || p.at(x + 1, y) != v || p.at(x, y - 1) != v || p.at(x, y + 1) != v)
                continue;
            n += p.at(x - 1, y - 1) != v && p.at(x + 1, y - 1) != v && p.at(x - 1, y + 1) != v && p.at(x + 1, y + 1) != v;
        }
    return n;
}

// The frame at a whole factor k with its top left corner at (x, y) of a
// w x h window, black around, cropped at the window's edges.
Picture enlarged(const Picture& frame, int w, int h, int k, int x, int y) {
    Picture p;
    p.w = w;
    p.h = h;
    p.rgb.assign(static_cast<std::size_t>(w) * h, 0);
    for (int j = std::max(y, 0); j < std::min(y + frame.h * k, h); ++j)
        for (int i = std::max(x, 0); i < std::min(x + frame.w * k, w); ++i)
            p.rgb[static_cast<std::size_t>(j) * w + i] = frame.at((i - x) / k, (j - y) / k);
    return p;
}

// The first and last rows with a lit pixel; -1, -1 for none.
std::pair<int, int> lit_rows(const Picture& p) {
    int first = -1, last = -1;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.at(x, y)) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// ---- the test's own connection ----------------------------------------------

struct XConnection {
    Display* display = nullptr;
    ~XConnection() { close(); }
    void close() {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
};

// What the window shows now, read back as xwd reads it.
// What a window of w x h shows of the frame (window_frames.h).
Picture as_shown(const Picture& frame, int w, int h, PictureScaling scaling) {
    Picture p;
    p.w = w;
    p.h = h;
    p.rgb = window_shows(frame.rgb, w, h, scaling);
    return p;
}

bool grab(Display* d, Window w, Picture* p) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return false;
    p->w = a.width;
    p->h = a.height;
    p->rgb.assign(static_cast<std::size_t>(p->w) * p->h, 0);
    for (int y = 0; y < p->h; ++y)
        for (int x = 0; x < p->w; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            // The test's servers run TrueColor with red, green, blue at 16, 8, 0.
            p->rgb[static_cast<std::size_t>(y) * p->w + x] = static_cast<std::uint32_t>(v & 0xFFFFFFu);
        }
    XDestroyImage(image);
    return true;
}

// The test windows' background: no star's grey, and not black.
constexpr std::uint32_t GREEN = 0x00FF00;

bool grey(std::uint32_t v) { return v != 0 && (v >> 16) == ((v >> 8) & 0xFF) && ((v >> 8) & 0xFF) == (v & 0xFF); }

// A window of the test's on the screen's top left corner, green until the
// saver draws: what a settings dialog's preview gives a hack.
Window make_window(Display* d, int w, int h) {
    const int s = DefaultScreen(d);
    const Window window = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, static_cast<unsigned>(w),
                                              static_cast<unsigned>(h), 0, BlackPixel(d, s), GREEN);
    XMapWindow(d, window);
    XSync(d, False);
    return window;
}

std::string hex(unsigned long id) {
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

// ---- the fixture --------------------------------------------------------------

// The saver's own window, found by its title, the demo's caption.
Window find_own_window(Display* d, const char* caption) {
    Window root_return, parent, *children = nullptr;
    unsigned count = 0;
    Window found = None;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return None;
    for (unsigned i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == caption) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

class Saver : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(executable(SAVER)) << SAVER << " is not an executable";
        if (!executable(LUMIDRIFT_XVFB)) GTEST_SKIP() << "needs Xvfb";
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumidrift-saver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The runs as nobody reach the folders below.
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
        for (const char* sub : {"/work", "/home"}) {
            ASSERT_EQ(mkdir((dir_ + sub).c_str(), 0755), 0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown((dir_ + sub).c_str(), NOBODY, NOBODY), 0);
            }
        }
    }

    void TearDown() override {
        x_.close();
        stop_xvfb(&server_);
        if (dir_.empty()) return;
        if (HasFailure()) {
            std::cout << "kept the run's folder " << dir_ << "\n";
        } else {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    // A server of this case, with the test's connection to it; any server
    // of an earlier step is stopped first.
    void start_x(const std::string& screen = "800x600x24", const std::vector<std::string>& more = {}) {
        x_.close();
        stop_xvfb(&server_);
        std::string error;
        ASSERT_TRUE(start_xvfb(dir_, &server_, &error, screen, more)) << error;
        x_.display = XOpenDisplay(server_.display.c_str());
        ASSERT_NE(x_.display, nullptr) << "cannot connect to " << server_.display;
        if (DefaultDepth(d(), DefaultScreen(d())) == 24) XSetWindowBackground(d(), root(), GREEN);
        clear_root();
    }

    // Paints the root window its background again, wiping what a saver
    // before left there.
    void clear_root() {
        XClearWindow(d(), root());
        XSync(d(), False);
    }

    Display* d() const { return x_.display; }
    Window root() const { return DefaultRootWindow(x_.display); }

    // The saver's environment: the display, a home of its own, and nothing
    // that would name a window, a library or a driver.
    std::vector<std::string> saver_env() const {
        std::vector<std::string> env = inherited_environment();
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH", "LD_PRELOAD",
                                 "XSCREENSAVER_WINDOW", "HOME"})
            remove_variable(env, name);
        std::erase_if(env, [](const std::string& var) { return var.rfind("SDL_", 0) == 0; });
        set_variable(env, "DISPLAY", server_.display);
        set_variable(env, "HOME", home());
        // libX11 keeps what it allocates until exit; a sanitized saver that
        // ends normally would fail on that alone.
        if (SANITIZED) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            set_variable(env, "ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                                  "detect_leaks=0");
        }
        return env;
    }

    ChildLaunch saver(std::vector<std::string> args, const std::string& program = SAVER) const {
        args.insert(args.begin(), program);
        return {.argv = args, .env = saver_env(), .cwd = dir_ + "/work"};
    }

    // Starts the saver in the background, its standard error in a file.
    void start(ChildLaunch launch, ChildGuard* child) {
        launch.err_fd = open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        child->pid = spawn_child(launch);
        if (launch.err_fd >= 0) ::close(launch.err_fd);
        ASSERT_GT(child->pid, 0);
    }

    std::string stderr_path() const { return dir_ + "/stderr.txt"; }
    std::string saver_stderr() const { return read_file(stderr_path()); }
    std::string home() const { return dir_ + "/home"; }

    // Waits until the window shows a star's grey, the saver still running.
    void wait_for_stars(Window w, ChildGuard& child) {
        const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
        Picture p;
        for (;;) {
            int status = 0;
            ASSERT_FALSE(child.ended(&status))
                << "ended before drawing: " << describe_status(status) << "\n" << saver_stderr();
            // A window of the saver's own is found by its title before it is
            // mapped, and reading an unmapped window back is an X error.
            XWindowAttributes a;
            if (XGetWindowAttributes(d(), w, &a) && a.map_state == IsViewable) {
                ASSERT_TRUE(grab(d(), w, &p));
                if (std::any_of(p.rgb.begin(), p.rgb.end(), grey)) return;
            }
            ASSERT_LT(Clock::now(), deadline) << "nothing drawn within " << START_TIMEOUT.count() << " ms";
            std::this_thread::sleep_for(POLL_STEP);
        }
    }

    // Waits until the saver's own window, titled caption, exists, the saver
    // still running.
    void wait_for_own_window(const char* caption, ChildGuard& child, Window* window) {
        const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
        while ((*window = find_own_window(d(), caption)) == None) {
            int status = 0;
            ASSERT_FALSE(child.ended(&status)) << describe_status(status) << "\n" << saver_stderr();
            ASSERT_LT(Clock::now(), deadline) << "no window titled \"" << caption << "\"";
            std::this_thread::sleep_for(POLL_STEP);
        }
    }

    // Runs a --frames run until the window shows `want` (outside its bottom
    // left corner, with except_corner, where --fps draws), checks that it
    // stays there, then ends the saver as a daemon does: SIGTERM, which it
    // dies by, silently.
    void run_to_last_frame(const ChildLaunch& launch, Window window, const Picture& want,
                           bool except_corner = false) {
        ChildGuard child;
        ASSERT_NO_FATAL_FAILURE(start(launch, &child));
        auto mismatch = [&](const Picture& shown) {
            if (!except_corner) return difference(shown, want);
            Picture masked = shown, masked_want = want;
            for (Picture* p : {&masked, &masked_want})
                for (int y = std::max(p->h - FPS_CORNER_H, 0); y < p->h; ++y)
                    for (int x = 0; x < std::min(p->w, FPS_CORNER_W); ++x)
                        p->rgb[static_cast<std::size_t>(y) * p->w + x] = 0;
            return difference(masked, masked_want);
        };
        const Clock::time_point deadline = Clock::now() + RUN_TIMEOUT;
        Picture shown;
        std::string last = "nothing read back";
        for (;;) {
            int status = 0;
            ASSERT_FALSE(child.ended(&status))
                << "ended instead of keeping its last frame: " << describe_status(status) << "\n" << saver_stderr();
            if (grab(d(), window, &shown) && (last = mismatch(shown)).empty()) break;
            ASSERT_LT(Clock::now(), deadline) << "the last frame never showed: " << last;
            std::this_thread::sleep_for(POLL_STEP);
        }
        std::this_thread::sleep_for(milliseconds(200));
        ASSERT_TRUE(grab(d(), window, &shown));
        EXPECT_EQ(mismatch(shown), "") << "the last frame did not stay";
        ASSERT_EQ(kill(child.pid, SIGTERM), 0);
        int status = 0;
        ASSERT_TRUE(child.wait(QUIET_END_BOUND, &status)) << "SIGTERM did not end it";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_status(status);
        EXPECT_EQ(saver_stderr(), "");
    }

    // Nothing left in the saver's working folder or home.
    void expect_no_files() {
        for (const std::string& folder : {dir_ + "/work", home()})
            for (const fs::directory_entry& e : fs::directory_iterator(folder))
                ADD_FAILURE() << "written by the saver: " << e.path();
    }

    std::string dir_;
    XServer server_;
    XConnection x_;
};

// ---- the command line -----------------------------------------------------------

// parse_saver_args on words as a shell would give them, after the program.
SaverArgsResult parse(const char* program, std::vector<std::string> words, const DemoEntry*& demo, SaverRun& run,
                      const char* xscreensaver_window = nullptr) {
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string error;
    run = SaverRun{};
    run.program = program;
    const SaverArgsResult result =
        parse_saver_args(static_cast<int>(words.size()), argv.data(), xscreensaver_window, demo, run, error);
    EXPECT_EQ(error.empty(), result != SAVER_ARGS_BAD) << error;
    return result;
}

struct GoodLine {
    const char* name;
    const char* program;
    std::vector<std::string> words;
    SaverArgsResult result;
    const char* demo = nullptr;  // its short name, for a run
    PictureScaling scaling = PICTURE_FILL;
    bool show_fps = false;
    SaverTargetKind target = SAVER_OWN_WINDOW;
};

// What each option sets, with one dash or two, as XScreenSaver's settings
// put them after the hack's name; and the lines that run nothing.
TEST(SaverCommandLine, EachOptionSetsItsPartOfTheRun) {
    const GoodLine CASES[] = {
        {"a demo alone fills the screen, no frame rate", "lumidrift_saver", {"rotate"}, SAVER_ARGS_RUN, "rotate"},
        {"--whole", "lumidrift_saver", {"--whole", "space"}, SAVER_ARGS_RUN, "space", PICTURE_WHOLE},
        {"-whole", "lumidrift_saver", {"space_demo", "-whole"}, SAVER_ARGS_RUN, "space", PICTURE_WHOLE},
        {"--fps", "lumidrift_saver", {"--fps", "transform"}, SAVER_ARGS_RUN, "transform", PICTURE_FILL, true},
        {"as XScreenSaver starts a hack with both", "lumidrift-rotate", {"-root", "-whole", "-fps"}, SAVER_ARGS_RUN,
         "rotate", PICTURE_WHOLE, true, SAVER_ROOT},
        {"an unknown option before --help is refused", "lumidrift_saver", {"--frob", "--help"}, SAVER_ARGS_BAD},
        {"--help", "lumidrift-space", {"--fps", "--help"}, SAVER_ARGS_HELP},
        {"--version", "lumidrift_saver", {"--version"}, SAVER_ARGS_VERSION},
        {"-version with a demo", "lumidrift_saver", {"rotate", "-version"}, SAVER_ARGS_VERSION},
        {"--add-to-xscreensaver", "lumidrift_saver", {"--add-to-xscreensaver"}, SAVER_ARGS_ADD_HACKS},
        {"-add-to-xscreensaver under a hack's name", "lumidrift-transform", {"-add-to-xscreensaver"},
         SAVER_ARGS_ADD_HACKS},
    };
    for (const GoodLine& c : CASES) {
        SCOPED_TRACE(c.name);
        const DemoEntry* demo = nullptr;
        SaverRun run;
        ASSERT_EQ(parse(c.program, c.words, demo, run), c.result);
        if (c.result != SAVER_ARGS_RUN) continue;
        ASSERT_NE(demo, nullptr);
        EXPECT_STREQ(demo->short_name, c.demo);
        EXPECT_EQ(run.scaling, c.scaling);
        EXPECT_EQ(run.show_fps, c.show_fps);
        EXPECT_EQ(run.target, c.target);
    }
}

// ---- bad input ----------------------------------------------------------------

struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* xscreensaver_window;  // or null
    const char* reason;               // what the line says, in part
    bool as_hack = false;             // started as lumidrift-rotate
};

TEST_F(Saver, BadInputGivesOneLineAndStatusTwoAndOpensNoWindow) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    const std::string hack = dir_ + "/lumidrift-rotate";
    ASSERT_EQ(symlink(SAVER, hack.c_str()), 0);
    const BadInput CASES[] = {
        {"an unknown option", {"--frob", "rotate"}, nullptr, "unknown option '--frob'"},
        {"an unknown option, one dash", {"-frob", "rotate"}, nullptr, "unknown option '-frob'"},
        {"no demo", {"--root"}, nullptr, "missing DEMO: choose transform, rotate or space"},
        {"an unknown demo", {"vortex"}, nullptr, "unknown demo 'vortex'"},
        {"two demos", {"rotate", "space"}, nullptr, "too many arguments, from 'space' on"},
        {"a demo for a hack name", {"space"}, nullptr, "too many arguments, from 'space' on", true},
        {"a seed with a letter", {"--seed", "12a", "rotate"}, nullptr, "--seed must be a whole number from 0 to 4294967295, not '12a'"},
        {"a seed past 32 bits", {"--seed", "4294967296", "rotate"}, nullptr, "not '4294967296'"},
        {"a seed without a value", {"rotate", "--seed"}, nullptr, "option '--seed' needs a value"},
        {"no frames", {"--frames", "0", "rotate"}, nullptr, "--frames must be a whole number from 1 to 4294967295, not '0'"},
        {"a window id of letters", {"-window-id", "zz", "rotate"}, nullptr, "window id 'zz' is not a window id"},
        {"a bare 0x", {"--window-id", "0x", "rotate"}, nullptr, "window id '0x' is not a window id"},
        {"a signed window id", {"--window-id", "-5", "rotate"}, nullptr, "window id '-5' is not a window id"},
        {"window id 0", {"--window-id", "0", "rotate"}, nullptr, "window id '0' names no window"},
        {"a window id past 32 bits", {"--window-id", "0x100000000", "rotate"}, nullptr, "is too large"},
        {"a bad XSCREENSAVER_WINDOW", {"--root", "rotate"}, "0xzz", "XSCREENSAVER_WINDOW '0xzz' is not"},
        {"a window that does not exist", {"--window-id", "0x1fffffff", "rotate"}, nullptr,
         "there is no window 0x1fffffff on display"},
        {"XSCREENSAVER_WINDOW naming none", {"rotate"}, "536870911", "there is no window 0x1fffffff"},
        {"a value for --whole", {"--whole=2", "rotate"}, nullptr, "unknown option '--whole=2'"},
        {"-f, which could be -fps or -frames", {"-f", "rotate"}, nullptr, "unknown option '-f'"},
        {"a demo with --add-to-xscreensaver", {"--add-to-xscreensaver", "rotate"}, nullptr,
         "--add-to-xscreensaver takes no other argument, not 'rotate'"},
        {"an option with --add-to-xscreensaver", {"-fps", "--add-to-xscreensaver"}, nullptr,
         "--add-to-xscreensaver takes no other argument, not '--fps'", true},
        // It changes a file: an abbreviation, which a slip of the keyboard
        // may give, does not do it.
        {"-a", {"-a"}, nullptr,
         "'-a' is short for --add-to-xscreensaver, which changes ~/.xscreensaver: give it in full"},
        {"--add-to", {"--add-to"}, nullptr,
         "'--add-to' is short for --add-to-xscreensaver, which changes ~/.xscreensaver: give it in full"},
    };
    // Every window made on the screen shows here as a CreateNotify.
    XSelectInput(d(), root(), SubstructureNotifyMask);
    XSync(d(), True);
    for (const BadInput& c : CASES) {
        SCOPED_TRACE(c.name);
        ChildLaunch launch = saver(c.args, c.as_hack ? hack : SAVER);
        if (c.xscreensaver_window) set_variable(launch.env, "XSCREENSAVER_WINDOW", c.xscreensaver_window);
        const ChildResult r = run_child(launch, EXIT_TIMEOUT);
        EXPECT_EQ(r.exit_code(), 2) << describe_status(r.status);
        const std::string program = c.as_hack ? "lumidrift-rotate" : "lumidrift_saver";
        const std::regex LINES("^" + program + ": [^\n]+\nTry '" + program + " --help' for more information\\.\n$");
        EXPECT_TRUE(std::regex_match(r.err, LINES)) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        XSync(d(), False);
        XEvent e;
        while (XCheckTypedWindowEvent(d(), root(), CreateNotify, &e))
            ADD_FAILURE() << "made a window, " << hex(e.xcreatewindow.window);
    }
    expect_no_files();

    const ChildResult help = run_child(saver({"--help"}), EXIT_TIMEOUT);
    EXPECT_EQ(help.exit_code(), 0) << describe_status(help.status);
    EXPECT_EQ(help.out.rfind("Usage: lumidrift_saver [OPTION]... DEMO\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ChildResult version = run_child(saver({"-version"}, hack), EXIT_TIMEOUT);
    EXPECT_EQ(version.exit_code(), 0) << describe_status(version.status);
    EXPECT_EQ(version.out, "lumidrift_saver " LUMIDRIFT_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// ---- the frames it draws ------------------------------------------------------

constexpr Uint32 FRAME = 40;  // well under a second of frames

// At 1x on an 800 x 600 root window, each demo's frame is the renderer's,
// pixel for pixel.
TEST_F(Saver, FrameAtOneXIsTheRenderersFrame) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    for (const DemoEntry& demo : DEMOS) {
        SCOPED_TRACE(demo.name);
        const Picture want = offscreen_frame(demo, SEED, FRAME);
        ASSERT_NO_FATAL_FAILURE(run_to_last_frame(
            saver({"-root", "--seed", std::to_string(SEED), "--frames", std::to_string(FRAME), demo.short_name}), root(),
            want));
        Picture shown;
        ASSERT_TRUE(grab(d(), root(), &shown));
        EXPECT_EQ(difference(shown, want), "");
        EXPECT_GT(whole_crosses(shown), 100) << "hardly any whole crosses";
    }
}

// On a 1600 x 1200 screen each picture pixel is a clean 2 x 2 block, and
// the picture is the renderer's frame.
TEST_F(Saver, RootOf1600x1200DrawsTwiceTheSize) {
    ASSERT_NO_FATAL_FAILURE(start_x("1600x1200x24"));
    const DemoEntry& demo = *find_demo("rotate");
    ASSERT_NO_FATAL_FAILURE(
        run_to_last_frame(saver({"--root", "--seed", std::to_string(SEED), "--frames", std::to_string(FRAME), "rotate"}),
                          root(), as_shown(offscreen_frame(demo, SEED, FRAME), 1600, 1200, PICTURE_FILL)));
    Picture shown;
    ASSERT_TRUE(grab(d(), root(), &shown));
    ASSERT_EQ(shown.w, 1600);
    ASSERT_EQ(shown.h, 1200);
    Picture half;
    half.w = 800;
    half.h = 600;
    half.rgb.resize(800 * 600);
    long torn = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const std::uint32_t v = shown.at(2 * x, 2 * y);
            torn += shown.at(2 * x + 1, 2 * y) != v || shown.at(2 * x, 2 * y + 1) != v ||
                    shown.at(2 * x + 1, 2 * y + 1) != v;
            half.rgb[static_cast<std::size_t>(y) * 800 + x] = v;
        }
    EXPECT_EQ(torn, 0) << "2 x 2 blocks that are not one grey";
    EXPECT_EQ(difference(half, offscreen_frame(demo, SEED, FRAME)), "");
}

// By default the picture covers the screen, crisp: the smallest whole
// factor that reaches across it one way, centred, cropped where it reaches
// past. On 1920 x 1080 that is 2x, 30 of the picture's 600 rows cropped at
// the top and the bottom and black at the sides; on 2560 x 1440, 3x. The
// stars reach the screen's top and bottom, and each picture pixel is one
// k x k block of its grey: the window is the renderer's frame enlarged.
struct FillCase {
    const char* screen;
    int w, h, k, x, y;  // the picture's factor and its top left corner on the screen
};

TEST_F(Saver, FillsTheScreenCrisplyByDefault) {
    const FillCase CASES[] = {{"1920x1080x24", 1920, 1080, 2, 160, -60},
                              {"2560x1440x24", 2560, 1440, 3, 80, -180}};
    const DemoEntry& demo = *find_demo("rotate");
    const Picture frame = offscreen_frame(demo, SEED, FRAME);
    for (const FillCase& c : CASES) {
        SCOPED_TRACE(c.screen);
        ASSERT_NO_FATAL_FAILURE(start_x(c.screen));
        ASSERT_NO_FATAL_FAILURE(
            run_to_last_frame(saver({"--root", "--seed", std::to_string(SEED), "--frames", std::to_string(FRAME), "rotate"}),
                              root(), as_shown(frame, c.w, c.h, PICTURE_FILL)));
        Picture shown;
        ASSERT_TRUE(grab(d(), root(), &shown));
        EXPECT_EQ(difference(shown, enlarged(frame, c.w, c.h, c.k, c.x, c.y)), "");
        const auto [first, last] = lit_rows(shown);
        EXPECT_LE(first, c.h / 50) << "the stars do not reach the top of the screen";
        EXPECT_GE(last, c.h - 1 - c.h / 50) << "the stars do not reach the bottom of the screen";
        EXPECT_GT(whole_crosses(shown, c.k), 100) << "hardly any crisp crosses";
    }
}

// --whole keeps all of the picture: the largest whole factor that fits,
// centred on black (1x on 1920 x 1080, 2x on 2560 x 1440).
TEST_F(Saver, WholePictureSettingShowsAllOfIt) {
    const FillCase CASES[] = {{"1920x1080x24", 1920, 1080, 1, 560, 240},
                              {"2560x1440x24", 2560, 1440, 2, 480, 120}};
    const DemoEntry& demo = *find_demo("space");
    const Picture frame = offscreen_frame(demo, SEED, FRAME);
    for (const FillCase& c : CASES) {
        SCOPED_TRACE(c.screen);
        ASSERT_NO_FATAL_FAILURE(start_x(c.screen));
        ASSERT_NO_FATAL_FAILURE(run_to_last_frame(
            saver({"--root", "--whole", "--seed", std::to_string(SEED), "--frames", std::to_string(FRAME), "space"}),
            root(), as_shown(frame, c.w, c.h, PICTURE_WHOLE)));
        Picture shown;
        ASSERT_TRUE(grab(d(), root(), &shown));
        EXPECT_EQ(difference(shown, enlarged(frame, c.w, c.h, c.k, c.x, c.y)), "");
    }
}

// Shrunk into a window smaller than 800 x 600, every star of the frame
// still shows, near its place scaled down (a cross in a crowd is moved by
// up to two pixels, so within three), and nothing lights up where no star
// is; the rest of the window is black. Checks the window the saver was
// given against the frame the renderer draws.
void expect_shrunk(const Picture& shown, const Picture& frame) {
    constexpr int NEAR = 3;
    // The picture keeps 4:3 and is centred: its size and place follow.
    const bool by_width = static_cast<long>(shown.w) * 600 <= static_cast<long>(shown.h) * 800;
    const int w = by_width ? shown.w : shown.h * 800 / 600;
    const int h = by_width ? shown.w * 600 / 800 : shown.h;
    const int left = (shown.w - w) / 2, top = (shown.h - h) / 2;
    auto near_lit = [](const Picture& p, int x, int y, int x0, int y0, int x1, int y1) {
        for (int j = std::max(y - NEAR, y0); j <= std::min(y + NEAR, y1 - 1); ++j)
            for (int i = std::max(x - NEAR, x0); i <= std::min(x + NEAR, x1 - 1); ++i)
                if (p.at(i, j)) return true;
        return false;
    };
    long lost = 0, stray = 0, outside = 0, coloured = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (frame.at(x, y) &&
                !near_lit(shown, left + x * w / 800, top + y * h / 600, left, top, left + w, top + h))
                ++lost;
    // A lit window pixel has a lit frame pixel within the frame's block
    // around it.
    Picture scaled;  // the frame's lit pixels where they land, for the reverse check
    scaled.w = shown.w;
    scaled.h = shown.h;
    scaled.rgb.assign(shown.rgb.size(), 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (frame.at(x, y)) scaled.rgb[static_cast<std::size_t>(top + y * h / 600) * shown.w + left + x * w / 800] = 1;
    for (int y = 0; y < shown.h; ++y)
        for (int x = 0; x < shown.w; ++x) {
            if (!shown.at(x, y)) continue;
            const bool inside = x >= left && x < left + w && y >= top && y < top + h;
            if (!inside) ++outside;
            else if (!grey(shown.at(x, y))) ++coloured;
            else if (!near_lit(scaled, x, y, left, top, left + w, top + h)) ++stray;
        }
    EXPECT_EQ(lost, 0) << "frame pixels with nothing lit near their place in the " << shown.w << " x " << shown.h
                       << " window";
    EXPECT_EQ(stray, 0) << "lit pixels with no star near";
    EXPECT_EQ(outside, 0) << "pixels around the " << w << " x " << h << " picture that are not black";
    EXPECT_EQ(coloured, 0) << "pixels of the picture that are not grey";
    EXPECT_GT(lit_pixels(shown), 300) << "hardly anything shows";
}

// A settings dialog's preview (300 x 225, given as XScreenSaver's settings
// give it: the hack's --root and -window-id) and a window of another shape.
TEST_F(Saver, SmallWindowsShowEveryStar) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    const DemoEntry& demo = *find_demo("space");
    const Picture frame = offscreen_frame(demo, SEED, FRAME);
    for (const auto& [w, h] : {std::pair{300, 225}, std::pair{640, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Window window = make_window(d(), w, h);
        ASSERT_NO_FATAL_FAILURE(run_to_last_frame(
            saver({"--root", "-window-id", hex(window), "-seed", std::to_string(SEED), "-frames", std::to_string(FRAME),
                   "space"}),
            window, as_shown(frame, w, h, PICTURE_FILL)));
        Picture shown;
        ASSERT_TRUE(grab(d(), window, &shown));
        expect_shrunk(shown, frame);
        XDestroyWindow(d(), window);
    }
}

// A settings dialog's preview (XScreenSaver's here is 725 x 407; smaller
// ones too) keeps the stars crosses: of the stars the frame shows as
// crosses, at least eight in ten are crosses in the window (the crowded
// shapes of transform_demo in 300 x 225 are the hardest), and every star
// stays visible near its place.
struct PreviewCase {
    int w, h;
    const char* demo;
};

TEST_F(Saver, PreviewsKeepTheStarsCrosses) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    const PreviewCase CASES[] = {
        {725, 407, "rotate"}, {725, 407, "space"}, {725, 407, "transform"},
        {400, 300, "rotate"}, {400, 300, "space"}, {400, 300, "transform"},
        {300, 225, "rotate"}, {300, 225, "space"}, {300, 225, "transform"},
    };
    for (const PreviewCase& c : CASES) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", " + c.demo);
        const DemoEntry& demo = *find_demo(c.demo);
        const Picture frame = offscreen_frame(demo, SEED, FRAME);
        const Window window = make_window(d(), c.w, c.h);
        ASSERT_NO_FATAL_FAILURE(run_to_last_frame(saver({"--root", "-window-id", hex(window), "-seed",
                                                         std::to_string(SEED), "-frames", std::to_string(FRAME), c.demo}),
                                                  window, as_shown(frame, c.w, c.h, PICTURE_FILL)));
        Picture shown;
        ASSERT_TRUE(grab(d(), window, &shown));
        const long stars = frame_crosses(frame), kept = visible_crosses(shown);
        const double share = static_cast<double>(kept) / static_cast<double>(stars);
        std::cout << c.w << " x " << c.h << " " << c.demo << ": " << kept << " crosses of the frame's " << stars
                  << " (" << static_cast<int>(share * 100 + 0.5) << " %)\n";
        EXPECT_GE(share, 0.8) << kept << " crosses of the frame's " << stars;
        expect_shrunk(shown, frame);
        XDestroyWindow(d(), window);
    }
}

// The window XSCREENSAVER_WINDOW names is where it draws with no option;
// shrunk from 800 x 600 to 400 x 300 while the saver runs, the picture
// follows it.
TEST_F(Saver, FollowsItsWindowsSize) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    constexpr Uint32 LATE_FRAME = 240;  // four seconds: the resize comes well before
    const Window window = make_window(d(), 800, 600);
    ChildLaunch launch = saver({"--seed", std::to_string(SEED), "--frames", std::to_string(LATE_FRAME), "transform"});
    set_variable(launch.env, "XSCREENSAVER_WINDOW", std::to_string(window));
    ChildGuard child;
    ASSERT_NO_FATAL_FAILURE(start(launch, &child));
    ASSERT_NO_FATAL_FAILURE(wait_for_stars(window, child));
    XResizeWindow(d(), window, 400, 300);
    XSync(d(), False);
    const Picture frame = offscreen_frame(*find_demo("transform"), SEED, LATE_FRAME);
    const Picture want = as_shown(frame, 400, 300, PICTURE_FILL);
    const Clock::time_point deadline = Clock::now() + RUN_TIMEOUT;
    Picture shown;
    while (!grab(d(), window, &shown) || !difference(shown, want).empty()) {
        int status = 0;
        ASSERT_FALSE(child.ended(&status)) << describe_status(status) << "\n" << saver_stderr();
        ASSERT_LT(Clock::now(), deadline) << "the last frame never showed";
        std::this_thread::sleep_for(POLL_STEP);
    }
    ASSERT_EQ(shown.w, 400);
    expect_shrunk(shown, frame);
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.wait(QUIET_END_BOUND, &status));
    EXPECT_EQ(saver_stderr(), "");
}

// ---- its own window -----------------------------------------------------------

// Started by hand with no window named, it opens one of its own, titled
// with the demo's caption; a key press ends it, and so does the close
// button (the window manager's WM_DELETE_WINDOW).
// With --frames N it keeps frame N in the window until one of those ends
// it, as the Windows screensavers do.
TEST_F(Saver, OwnWindowEndsOnAKeyOrItsCloseButton) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    const DemoEntry& demo = *find_demo("space");
    const Picture frame = offscreen_frame(demo, SEED, FRAME);
    for (const auto& [by_key, held] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true},
                                        std::pair{false, true}}) {
        SCOPED_TRACE(std::string(by_key ? "a key" : "the close button") + (held ? ", its last frame held" : ""));
        ChildGuard child;
        ASSERT_NO_FATAL_FAILURE(start(
            saver(held ? std::vector<std::string>{"--seed", std::to_string(SEED), "--frames", std::to_string(FRAME),
                                                  "space_demo"}
                       : std::vector<std::string>{"space_demo"}),
            &child));
        Window window = None;
        ASSERT_NO_FATAL_FAILURE(wait_for_own_window(demo.hooks->caption, child, &window));
        ASSERT_NO_FATAL_FAILURE(wait_for_stars(window, child));
        if (held) {
            const Clock::time_point deadline = Clock::now() + RUN_TIMEOUT;
            Picture shown;
            while (!grab(d(), window, &shown) || !difference(shown, frame).empty()) {
                ASSERT_LT(Clock::now(), deadline) << "frame " << FRAME << " never showed";
                std::this_thread::sleep_for(POLL_STEP);
            }
            std::this_thread::sleep_for(milliseconds(300));
            int status = 0;
            ASSERT_FALSE(child.ended(&status)) << "ended by itself: " << describe_status(status);
            ASSERT_TRUE(grab(d(), window, &shown));
            EXPECT_EQ(difference(shown, frame), "") << "the last frame did not stay";
        }
        if (by_key) {
            ASSERT_TRUE(executable(XDOTOOL)) << "needs xdotool";
            const ChildResult key = run_child(
                {.argv = {XDOTOOL, "mousemove", "400", "300", "key", "space"}, .env = saver_env()}, EXIT_TIMEOUT);
            ASSERT_EQ(key.exit_code(), 0) << key.err;
        } else {
            XEvent e = {};
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = XInternAtom(d(), "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(d(), "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d(), window, False, NoEventMask, &e);
            XSync(d(), False);
        }
        int status = 0;
        ASSERT_TRUE(child.wait(EXIT_TIMEOUT, &status)) << "still running; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
        EXPECT_EQ(saver_stderr(), "");
    }
    expect_no_files();
}

// ---- its ends -----------------------------------------------------------------

// SIGTERM (the daemon's), SIGINT and SIGHUP end it at once by the signal
// itself, as a screensaver daemon expects of a hack, with nothing printed,
// and it has written nothing, though its working folder and home are its
// own to write in.
TEST_F(Saver, SignalsEndItByTheSignalQuietlyAndItWritesNoFile) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        clear_root();
        ChildLaunch launch = saver({"--root", "rotate"});
        if (geteuid() == 0) launch.user = NOBODY;
        ChildGuard child;
        ASSERT_NO_FATAL_FAILURE(start(launch, &child));
        ASSERT_NO_FATAL_FAILURE(wait_for_stars(root(), child));
        ASSERT_EQ(kill(child.pid, signal), 0);
        int status = 0;
        ASSERT_TRUE(child.wait(QUIET_END_BOUND, &status))
            << "still running " << QUIET_END_BOUND.count() << " ms after the signal; killed";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << describe_status(status);
        EXPECT_EQ(saver_stderr(), "");
        expect_no_files();
    }
}

// The owner destroying the window ends the saver as quietly, wherever in
// its frame the saver is: each try a little later after it first drew.
TEST_F(Saver, EndsQuietlyWhenItsWindowIsDestroyed) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt + 1));
        const Window window = make_window(d(), 640, 480);
        ChildGuard child;
        ASSERT_NO_FATAL_FAILURE(start(saver({"--window-id", std::to_string(window), "rotate"}), &child));
        ASSERT_NO_FATAL_FAILURE(wait_for_stars(window, child));
        std::this_thread::sleep_for(milliseconds(37 * attempt));
        XDestroyWindow(d(), window);
        XSync(d(), False);
        int status = 0;
        ASSERT_TRUE(child.wait(QUIET_END_BOUND, &status))
            << "still running " << QUIET_END_BOUND.count() << " ms after its window went; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
        EXPECT_EQ(saver_stderr(), "");
    }
}

// The display going away ends it at once with one line and status 1.
TEST_F(Saver, EndsWithOneLineWhenTheDisplayGoesAway) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt + 1));
        ASSERT_NO_FATAL_FAILURE(start_x());
        ChildGuard child;
        ASSERT_NO_FATAL_FAILURE(start(saver({"--root", "transform"}), &child));
        ASSERT_NO_FATAL_FAILURE(wait_for_stars(root(), child));
        std::this_thread::sleep_for(milliseconds(29 * attempt));
        x_.close();  // the test's own connection would end the test with it
        stop_xvfb(&server_);
        int status = 0;
        ASSERT_TRUE(child.wait(EXIT_TIMEOUT, &status)) << "still running after its display went; killed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
        EXPECT_EQ(saver_stderr(), "lumidrift_saver: the connection to the X display was lost\n");
    }
}

// A window it cannot draw on (not TrueColor of depth 24 or 32, or one that
// shows no pixels at all) gets one true line and status 1, and so does a
// screen with no visual it can draw on when it would open a window of its
// own.
struct RefusalCase {
    const char* screen;
    bool input_only;                 // the test's InputOnly window, by its id
    std::vector<std::string> args;
    const char* named;               // what the line says, in part
};

TEST_F(Saver, RefusesAWindowItCannotDrawOn) {
    const RefusalCase CASES[] = {
        {"800x600x16", false, {"--root", "rotate"}, "is 16-bit TrueColor"},
        {"800x600x8", false, {"--root", "rotate"}, "is 8-bit PseudoColor"},
        {"800x600x8", false, {"rotate"}, "no visual the saver draws on (its default is 8-bit PseudoColor)"},
        {"800x600x24", true, {"rotate"}, "is InputOnly: it takes input but shows no pixels to draw on"},
    };
    for (const RefusalCase& c : CASES) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.named);
        ASSERT_NO_FATAL_FAILURE(start_x(c.screen));
        std::vector<std::string> args = c.args;
        if (c.input_only) {
            const Window w = XCreateWindow(d(), root(), 0, 0, 300, 225, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
            XMapWindow(d(), w);
            XSync(d(), False);
            args.insert(args.begin(), {"--window-id", hex(w)});
        }
        const ChildResult r = run_child(saver(args), EXIT_TIMEOUT);
        EXPECT_EQ(r.exit_code(), 1) << describe_status(r.status);
        const std::regex LINE("lumidrift_saver: [^\n]+\n");
        EXPECT_TRUE(std::regex_match(r.err, LINE)) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

// On a screen whose default visual is 16-bit, Xvfb (as many servers) also
// offers TrueColor visuals of depth 32: the saver's own window takes one of
// those and shows its crosses.
TEST_F(Saver, OwnWindowOnA16BitScreenTakesA32BitVisual) {
    ASSERT_NO_FATAL_FAILURE(start_x("1024x768x16"));
    XVisualInfo info;
    if (!XMatchVisualInfo(d(), DefaultScreen(d()), 32, TrueColor, &info))
        GTEST_SKIP() << "this Xvfb offers no 32-bit TrueColor visual beside the 16-bit default";
    const DemoEntry& demo = *find_demo("rotate");
    ChildGuard child;
    ASSERT_NO_FATAL_FAILURE(start(saver({"rotate"}), &child));
    Window window = None;
    ASSERT_NO_FATAL_FAILURE(wait_for_own_window(demo.hooks->caption, child, &window));
    ASSERT_NO_FATAL_FAILURE(wait_for_stars(window, child));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d(), window, &a));
    EXPECT_EQ(a.depth, 32);
    Picture shown;
    ASSERT_TRUE(grab(d(), window, &shown));
    EXPECT_GT(whole_crosses(shown), 100);
    EXPECT_EQ(std::count_if(shown.rgb.begin(), shown.rgb.end(), [](std::uint32_t v) { return v && !grey(v); }), 0)
        << "pixels that are neither black nor a star's grey";
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.wait(QUIET_END_BOUND, &status));
    EXPECT_EQ(saver_stderr(), "");
}

// A server without MIT-SHM: the frame goes by the connection, and nothing
// is printed (Xlib says nothing of the missing extension either).
TEST_F(Saver, WithoutSharedMemoryItDrawsAndSaysNothing) {
    ASSERT_NO_FATAL_FAILURE(start_x("800x600x24", {"-extension", "MIT-SHM"}));
    const DemoEntry& demo = *find_demo("space");
    const Picture frame = offscreen_frame(demo, SEED, FRAME);
    ASSERT_NO_FATAL_FAILURE(
        run_to_last_frame(saver({"--root", "--seed", std::to_string(SEED), "--frames", std::to_string(FRAME), "space"}),
                          root(), frame));
    Picture shown;
    ASSERT_TRUE(grab(d(), root(), &shown));
    EXPECT_EQ(difference(shown, frame), "");
}

// --fps draws the frame rate in the bottom left corner, in the server's core
// font, white: the corner differs from the frame there, and nowhere else.
TEST_F(Saver, FpsDrawsTheFrameRateInACorner) {
    ASSERT_NO_FATAL_FAILURE(start_x());
    constexpr Uint32 LATE_FRAME = 180;  // past the first second, so that a rate is shown
    const DemoEntry& demo = *find_demo("rotate");
    const Picture frame = offscreen_frame(demo, SEED, LATE_FRAME);
    for (const bool fps : {false, true}) {
        SCOPED_TRACE(fps ? "--fps" : "without --fps");
        clear_root();
        std::vector<std::string> args = {"--root", "--seed", std::to_string(SEED), "--frames",
                                         std::to_string(LATE_FRAME), "rotate"};
        if (fps) args.insert(args.begin(), "--fps");
        ASSERT_NO_FATAL_FAILURE(run_to_last_frame(saver(args), root(), frame, true));
        Picture shown;
        ASSERT_TRUE(grab(d(), root(), &shown));
        long in_corner = 0, white_in_corner = 0, elsewhere = 0;
        int top_white = shown.h, bottom_white = -1;  // the text's rows
        for (int y = 0; y < shown.h; ++y)
            for (int x = 0; x < shown.w; ++x) {
                const bool corner = x < FPS_CORNER_W && y >= shown.h - FPS_CORNER_H;
                if (shown.at(x, y) == frame.at(x, y)) continue;
                if (!corner) {
                    ++elsewhere;
                } else {
                    ++in_corner;
                    if (shown.at(x, y) != 0xFFFFFF) continue;
                    ++white_in_corner;
                    top_white = std::min(top_white, y);
                    bottom_white = std::max(bottom_white, y);
                }
            }
        EXPECT_EQ(elsewhere, 0) << "pixels other than the frame's outside the corner";
        if (fps) {
            EXPECT_GT(white_in_corner, 30) << "no text in the bottom left corner";
            // As large as XScreenSaver's hacks draw theirs: capitals of
            // about 17 pixels, where the core font "fixed" has 9.
            EXPECT_GE(bottom_white - top_white + 1, 15) << "the text is too small to read across a room";
        } else {
            EXPECT_EQ(in_corner, 0) << "something in the corner without --fps";
        }
    }
}

// ---- under the XScreenSaver daemon ------------------------------------------

// A process's parent, from /proc; 0 if it has gone.
pid_t parent_of(pid_t pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

// Gone, or a zombie no one has reaped yet: it has ended either way.
bool has_ended(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// The saver processes the daemon started: the saver's program, grandchild
// of the daemon (through xscreensaver-gfx).
std::vector<pid_t> hacks_of(pid_t daemon) {
    std::vector<pid_t> found;
    std::error_code ec;
    const fs::path saver = fs::canonical(SAVER, ec);
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        std::error_code link_ec;
        if (fs::read_symlink(e.path() / "exe", link_ec) != saver || has_ended(pid)) continue;
        if (parent_of(parent_of(pid)) == daemon) found.push_back(pid);
    }
    return found;
}

// Debian's xscreensaver, as nobody with a ~/.xscreensaver naming one
// lumidrift hack: activated, it runs the hack, which fills the screen with
// crisp crosses of stars (2x on 1024 x 768); deactivated, the hack ends
// within a second by the daemon's SIGTERM, which the daemon logs as a normal
// end, and nothing was written in its working folder (the daemon's) or its
// home.
TEST_F(Saver, RunsUnderTheXScreenSaverDaemon) {
    if (!executable(XSCREENSAVER) || !executable(XSCREENSAVER_COMMAND))
        GTEST_SKIP() << "needs xscreensaver and xscreensaver-command (Debian package xscreensaver)";
    if (geteuid() != 0) GTEST_SKIP() << "runs the daemon as nobody, which needs root";
    ASSERT_NO_FATAL_FAILURE(start_x("1024x768x24", {"-ac"}));  // -ac: nobody may connect
    const std::string hack = dir_ + "/lumidrift-space";
    ASSERT_EQ(symlink(SAVER, hack.c_str()), 0);
    const std::string settings = home() + "/.xscreensaver";
    std::ofstream(settings) << "mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\n"
                               "unfade: False\ntimeout: 0:30:00\ncycle: 0:00:00\n"
                               "programs: " << hack << " --root \\n\n";
    ASSERT_EQ(chown(settings.c_str(), NOBODY, NOBODY), 0);
    std::vector<std::string> env = saver_env();
    set_variable(env, "PATH", "/usr/bin:/bin");
    auto command = [&](const char* what) {
        return run_child({.argv = {XSCREENSAVER_COMMAND, what}, .env = env, .cwd = home(), .user = NOBODY},
                         EXIT_TIMEOUT);
    };

    ChildGuard daemon;
    const std::string daemon_log = dir_ + "/xscreensaver.log";
    // -verbose: the daemon logs each hack's end.
    ChildLaunch launch{.argv = {XSCREENSAVER, "-no-splash", "-verbose"}, .env = env, .cwd = home(), .user = NOBODY};
    launch.err_fd = open(daemon_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    daemon.pid = spawn_child(launch);
    ::close(launch.err_fd);
    ASSERT_GT(daemon.pid, 0);
    // The daemon answers once it is up.
    const Clock::time_point up_by = Clock::now() + START_TIMEOUT;
    while (command("-version").exit_code() != 0) {
        int status = 0;
        ASSERT_FALSE(daemon.ended(&status)) << describe_status(status) << "\n" << read_file(daemon_log);
        ASSERT_LT(Clock::now(), up_by) << "xscreensaver did not answer\n" << read_file(daemon_log);
        std::this_thread::sleep_for(milliseconds(100));
    }
    // Activated, crosses of stars on the screen within a few seconds, and
    // one lumidrift hack running: its pid.
    auto activate = [&](pid_t* hack) {
        const ChildResult activated = command("-activate");
        ASSERT_EQ(activated.exit_code(), 0) << activated.err;
        Picture shown;
        const Clock::time_point drawn_by = Clock::now() + START_TIMEOUT;
        for (;;) {
            ASSERT_TRUE(grab(d(), root(), &shown));
            if (whole_crosses(shown, 2) >= 100) break;
            ASSERT_LT(Clock::now(), drawn_by) << "no crosses of stars on the screen; " << whole_crosses(shown, 2)
                                              << " whole crosses\n"
                                              << read_file(daemon_log);
            std::this_thread::sleep_for(milliseconds(100));
        }
        const std::vector<pid_t> hacks = hacks_of(daemon.pid);
        ASSERT_EQ(hacks.size(), 1u) << "not one lumidrift hack running under the daemon\n" << read_file(daemon_log);
        *hack = hacks[0];
    };
    auto expect_end = [&](pid_t hack, const char* after, milliseconds bound) {
        const Clock::time_point told = Clock::now();
        while (!has_ended(hack)) {
            ASSERT_LT(Clock::now() - told, bound)
                << "the hack still runs " << bound.count() << " ms after " << after;
            std::this_thread::sleep_for(POLL_STEP);
        }
    };

    pid_t running = 0;
    ASSERT_NO_FATAL_FAILURE(activate(&running));
    const ChildResult deactivated = command("-deactivate");
    ASSERT_EQ(deactivated.exit_code(), 0) << deactivated.err;
    ASSERT_NO_FATAL_FAILURE(expect_end(running, "-deactivate", HACK_END_BOUND + DAEMON_TIMER));

    // Deactivated, the daemon ends its graphics process with its hacks and
    // logs nothing of them; told to go to the next hack, it ends this one
    // with SIGTERM and logs how it ended once it has reaped it.
    ASSERT_NO_FATAL_FAILURE(activate(&running));
    const ChildResult next = command("-next");
    ASSERT_EQ(next.exit_code(), 0) << next.err;
    ASSERT_NO_FATAL_FAILURE(expect_end(running, "-next", HACK_END_BOUND));
    const std::regex NORMAL_END("child pid " + std::to_string(running) +
                                " \\([^)]*lumidrift-space\\) exited normally with SIGTERM");
    const Clock::time_point logged_by = Clock::now() + HACK_END_BOUND;
    while (!std::regex_search(read_file(daemon_log), NORMAL_END) && Clock::now() < logged_by)
        std::this_thread::sleep_for(POLL_STEP);
    const std::string log = read_file(daemon_log);
    EXPECT_TRUE(std::regex_search(log, NORMAL_END)) << log;
    EXPECT_EQ(log.find("abnormally"), std::string::npos) << log;
    EXPECT_EQ(command("-deactivate").exit_code(), 0);
    for (const fs::directory_entry& e : fs::directory_iterator(home()))
        EXPECT_EQ(e.path(), settings) << "written in the hack's home and working folder";
    kill(daemon.pid, SIGTERM);
    int status = 0;
    daemon.wait(EXIT_TIMEOUT, &status);
}

// ---- setting the hacks up for XScreenSaver ------------------------------------

// The file's bytes and what the file is, to tell a file left alone from one
// replaced by another.
struct FileState {
    bool exists = false;
    std::string text;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState&) const = default;
};

FileState state_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {true, read_file(path), st.st_ino, st.st_mode & 07777, st.st_uid};
}

// The text less its lines that name a lumidrift hack: the file as it was
// before they were added, if nothing else changed.
std::string without_hack_lines(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t eol = text.find('\n', at);
        const std::size_t end = eol == std::string::npos ? text.size() : eol + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("lumidrift-") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const char* const ADDED_ALL = "lumidrift-rotate, lumidrift-space and lumidrift-transform";

// How the lines say the built saver, which has no hacks installed beside
// it, names them in the entries.
const char* const BY_NAME = ", by name alone (none is installed beside this lumidrift_saver)";

// lumidrift_saver --add-to-xscreensaver with that home, as nobody when the
// test may (so that a folder's or a file's permissions count), or as the
// test's own user (root, as an administrator's script runs it for each
// user).
ChildLaunch add_hacks_launch(const ChildLaunch& base, const std::string& home, bool as_root = false,
                             const std::string& program = SAVER) {
    ChildLaunch launch = base;
    launch.argv = {program, "--add-to-xscreensaver"};
    set_variable(launch.env, "HOME", home);
    launch.cwd = home;
    if (geteuid() == 0 && !as_root) launch.user = NOBODY;
    return launch;
}

ChildResult add_hacks(const ChildLaunch& base, const std::string& home, bool as_root = false) {
    return run_child(add_hacks_launch(base, home, as_root), EXIT_TIMEOUT);
}

// Gives the path to nobody when the test runs as root.
void give_to_nobody(const std::string& path) {
    if (geteuid() == 0) {
        EXPECT_EQ(lchown(path.c_str(), NOBODY, NOBODY), 0) << path;
    }
}

// Debian's xscreensaver-settings, as nobody, writes ~/.xscreensaver whole
// when a hack is picked in its list (mode "one"): the file the set-up meets
// on a user's machine. Added to it, the hacks are three lines more at the
// list's end and nothing else changes; a second time changes nothing; and
// xscreensaver-settings, reading the file again, keeps them in the list it
// writes back.
TEST_F(Saver, AddsTheHacksOnceToTheFileXScreenSaversSettingsWrote) {
    if (!executable(XSCREENSAVER_SETTINGS) || !executable(XDOTOOL))
        GTEST_SKIP() << "needs xscreensaver-settings (Debian package xscreensaver) and xdotool";
    if (geteuid() != 0) GTEST_SKIP() << "runs xscreensaver-settings as nobody, which needs root";
    ASSERT_NO_FATAL_FAILURE(start_x("1280x1024x24", {"-ac"}));  // -ac: nobody may connect
    const std::string settings = home() + "/.xscreensaver";
    std::ofstream(settings) << "mode: one\nselected: 0\n";
    give_to_nobody(settings);
    const std::vector<std::string> env = {"HOME=" + home(), "DISPLAY=" + server_.display, "PATH=/usr/bin:/bin"};

    // Runs xscreensaver-settings until it has written the file: a click in
    // its list (its window at the screen's top left, the list below its
    // mode) picks a hack.
    int round = 0;
    auto let_settings_write = [&]() {
        const std::string log = dir_ + "/settings-" + std::to_string(++round) + ".log";
        ChildLaunch launch{.argv = {XSCREENSAVER_SETTINGS, "--debug"}, .env = env, .cwd = home(), .user = NOBODY};
        launch.err_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ChildGuard app;
        app.pid = spawn_child(launch);
        ::close(launch.err_fd);
        ASSERT_GT(app.pid, 0);
        const std::string wrote = "wrote " + settings;
        const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
        for (int row = 0; read_file(log).find(wrote) == std::string::npos; ++row) {
            int status = 0;
            ASSERT_FALSE(app.ended(&status)) << describe_status(status) << "\n" << read_file(log);
            ASSERT_LT(Clock::now(), deadline) << "xscreensaver-settings wrote no file\n" << read_file(log);
            if (read_file(log).find("select list elt") != std::string::npos) {
                const std::string y = std::to_string(300 + 22 * (row % 8));
                run_child({.argv = {XDOTOOL, "mousemove", "150", y, "click", "1"}, .env = env}, EXIT_TIMEOUT);
            }
            std::this_thread::sleep_for(milliseconds(300));
        }
        kill(app.pid, SIGTERM);
        int status = 0;
        app.wait(EXIT_TIMEOUT, &status);
    };
    ASSERT_NO_FATAL_FAILURE(let_settings_write());
    const FileState written = state_of(settings);
    ASSERT_NE(written.text.find("# Written by xscreensaver-settings"), std::string::npos) << written.text;
    ASSERT_NE(written.text.find("\nprograms:"), std::string::npos) << written.text;
    const std::vector<std::string> names = names_in(home());

    const ChildResult r = add_hacks(saver({}), home());
    ASSERT_EQ(r.exit_code(), 0) << describe_status(r.status) << "\n" << r.err;
    EXPECT_EQ(r.out, std::string("Added ") + ADDED_ALL + " to the programs: list in " + settings + BY_NAME + ".\n");
    EXPECT_EQ(r.err, "");
    const FileState added = state_of(settings);
    EXPECT_EQ(without_hack_lines(added.text), written.text) << "more changed than the hacks' lines";
    for (const char* line : {"\"lumidrift rotate\" \tlumidrift-rotate --root\t", "\"lumidrift space\" \tlumidrift-space --root\t",
                             "\"lumidrift space transformation\" \tlumidrift-transform --root\t"})
        EXPECT_EQ(count_of(added.text, line), 1) << line << "\n" << added.text;
    EXPECT_NE(added.inode, written.inode) << "written over in place, not replaced whole";
    EXPECT_EQ(added.mode, written.mode);
    EXPECT_EQ(added.owner, written.owner);
    EXPECT_EQ(names_in(home()), names) << "a file left beside it";

    const ChildResult again = add_hacks(saver({}), home());
    EXPECT_EQ(again.exit_code(), 0) << describe_status(again.status) << "\n" << again.err;
    EXPECT_EQ(again.out, settings + " already lists the lumidrift hacks; nothing to change.\n");
    EXPECT_EQ(state_of(settings), added) << "changed the second time";

    ASSERT_NO_FATAL_FAILURE(let_settings_write());
    const std::string rewritten = read_file(settings);
    for (const char* hack : {"lumidrift-rotate --root", "lumidrift-space --root", "lumidrift-transform --root"})
        EXPECT_EQ(count_of(rewritten, hack), 1) << hack << " not kept by xscreensaver-settings\n" << rewritten;
    EXPECT_NE(rewritten.find("\"lumidrift space transformation\""), std::string::npos) << rewritten;
    const ChildResult third = add_hacks(saver({}), home());
    EXPECT_EQ(third.out, settings + " already lists the lumidrift hacks; nothing to change.\n") << third.err;
}

const char* const SETTINGS_WITHOUT = "mode:\t\tone\nselected:\t0\n\nprograms:\t\\\n\t\t\t\tqix --root\t\\n\\\n\n";
const char* const SETTINGS_WITHOUT_LIST = "mode:\t\tone\nselected:\t0\n\nprograms:\t\\\n\t\t\t\tqix --root\t\\n\n";

// What stands at ~/.xscreensaver, or around it, and what the set-up does.
struct SetUpCase {
    const char* name;
    // Makes the case in the home folder given; the file's path is HOME/.xscreensaver.
    void (*make)(const std::string& home);
    int status;
    // The line said, HOME standing for the home folder and FILE for the file
    // the set-up found (a link's target, made absolute).
    const char* said;
    bool changed;  // the file was replaced (else it is as it was, as is its folder)
    bool as_root = false;            // run by root for the home's owner, nobody (else run as nobody)
    const char* removed = nullptr;   // a name in the file's folder that goes
};

// A settings file of comments and a list, of the size given.
std::string settings_of_size(std::size_t size) {
    std::string text = SETTINGS_WITHOUT_LIST;
    while (text.size() < size) text += "# " + std::string(std::min<std::size_t>(size - text.size(), 70) - 1, '.') + "\n";
    text.resize(size);
    return text;
}


void write_settings(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    give_to_nobody(path);
}

// The set-up on the cases a user's home may hold, run as nobody: nothing
// there (a file is made: XScreenSaver's own list and the hacks), a file that
// lists them (left alone), one that is not XScreenSaver's (refused), a
// folder, a home folder or a file the user may not write, a link to a
// file elsewhere (its file replaced, the link kept) and a link to nothing.
// A refusal is one line and status 1, and leaves the file and its folder as
// they were.
TEST_F(Saver, SetsTheHacksUpOrSaysWhyNot) {
    const SetUpCase CASES[] = {
        {"no file", [](const std::string&) {}, 0,
         "Made HOME/.xscreensaver, with DEFAULTSlumidrift-rotate, lumidrift-space and lumidrift-transformHOW.\n", true},
        {"a file of its owner's mode", [](const std::string& h) { write_settings(h + "/.xscreensaver", SETTINGS_WITHOUT, 0600); },
         0, "Added lumidrift-rotate, lumidrift-space and lumidrift-transform to the programs: list in FILEHOW.\n", true},
        {"a file that lists them",
         [](const std::string& h) {
             write_settings(h + "/.xscreensaver",
                            "programs: lumidrift-rotate --root \\n lumidrift-space --root --fps \\n\\\n"
                            "- lumidrift-transform --root --whole \\n\n",
                            0644);
         },
         0, "FILE already lists the lumidrift hacks; nothing to change.\n", false},
        {"a file that is not XScreenSaver's",
         [](const std::string& h) { write_settings(h + "/.xscreensaver", "#!/bin/sh\nexec xscreensaver\n", 0644); }, 1,
         "lumidrift_saver: FILE is not XScreenSaver's settings file (line 2 is not a setting (NAME: VALUE)); it was "
         "left as it was\n",
         false},
        {"a folder at its name",
         [](const std::string& h) {
             ASSERT_EQ(mkdir((h + "/.xscreensaver").c_str(), 0755), 0);
             give_to_nobody(h + "/.xscreensaver");
         },
         1, "lumidrift_saver: cannot read FILE: not a file\n", false},
        {"a home folder the user may not write in",
         [](const std::string& h) {
             write_settings(h + "/.xscreensaver", SETTINGS_WITHOUT, 0644);
             ASSERT_EQ(chmod(h.c_str(), 0555), 0);
         },
         1, "lumidrift_saver: cannot write in HOME: Permission denied; FILE was left as it was\n", false},
        {"a file the user may not write",
         [](const std::string& h) { write_settings(h + "/.xscreensaver", SETTINGS_WITHOUT, 0444); }, 1,
         "lumidrift_saver: cannot change FILE: Permission denied; it was left as it was\n", false},
        {"a link to the file elsewhere",
         [](const std::string& h) {
             ASSERT_EQ(mkdir((h + "/dotfiles").c_str(), 0755), 0);
             give_to_nobody(h + "/dotfiles");
             write_settings(h + "/dotfiles/xscreensaver", SETTINGS_WITHOUT, 0600);
             ASSERT_EQ(symlink("dotfiles/xscreensaver", (h + "/.xscreensaver").c_str()), 0);
             give_to_nobody(h + "/.xscreensaver");
         },
         0,
         "Added lumidrift-rotate, lumidrift-space and lumidrift-transform to the programs: list in HOME/.xscreensaver "
         "(FILE)HOW.\n",
         true},
        {"a link to nothing",
         [](const std::string& h) { ASSERT_EQ(symlink("gone", (h + "/.xscreensaver").c_str()), 0); }, 1,
         "lumidrift_saver: HOME/.xscreensaver is a link that leads to no file: No such file or directory\n", false},
        // Run by root for a user, it writes only what that user owns: not
        // a system file the user's link leads to, even one that reads as
        // settings (name:value lines), and a file it makes is the user's.
        {"a link the user made to a file of root's",
         [](const std::string& h) {
             std::ofstream(h + ".shadow") << "root:$y$j9T$Qx0:19000:0:99999:7:::\ndaemon:*:19000:0:99999:7:::\n";
             ASSERT_EQ(chmod((h + ".shadow").c_str(), 0640), 0);
             ASSERT_EQ(symlink((h + ".shadow").c_str(), (h + "/.xscreensaver").c_str()), 0);
             give_to_nobody(h + "/.xscreensaver");
         },
         1,
         "lumidrift_saver: cannot change HOME/.xscreensaver (FILE): it is root's, not nobody's, whose home HOME is; it "
         "was left as it was\n",
         false, true},
        {"no file, made by root for the home's owner", [](const std::string&) {}, 0,
         "Made HOME/.xscreensaver, with DEFAULTSlumidrift-rotate, lumidrift-space and lumidrift-transformHOW.\n", true,
         true},
        // A run killed (SIGKILL) while it wrote leaves its temporary file:
        // the next one removes it, and nothing else.
        {"a file a killed run left",
         [](const std::string& h) {
             write_settings(h + "/.xscreensaver", SETTINGS_WITHOUT, 0600);
             write_settings(h + "/..xscreensaver.k3j2h1g0", "mode: one\n", 0600);
             const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, (h + "/..xscreensaver.k3j2h1g0").c_str(), hour_ago, 0), 0);
             // Not its own: other names, one as young as a run that is
             // writing now, one of another user's.
             for (const char* other : {"/..xscreensaver.k3j2h1g", "/..xscreensaver.K3J2H1G0", "/.xscreensaver.k3j2h1g0",
                                       "/..xscreensaver.a0a0a0a0"})
                 write_settings(h + other, "mode: one\n", 0600);
             if (geteuid() == 0) {
                 const std::string others = h + "/..xscreensaver.r00t0000";
                 std::ofstream(others) << "mode: one\n";
                 ASSERT_EQ(utimensat(AT_FDCWD, others.c_str(), hour_ago, 0), 0);
             }
         },
         0,
         "Added lumidrift-rotate, lumidrift-space and lumidrift-transform to the programs: list in FILEHOW; removed "
         "HOME/..xscreensaver.k3j2h1g0, which a run that was killed had left.\n",
         true, false, "..xscreensaver.k3j2h1g0"},
        // The file a run writes is one the next run reads.
        {"a file that adding the hacks would make too large",
         [](const std::string& h) { write_settings(h + "/.xscreensaver", settings_of_size(MAX_SETTINGS_SIZE - 20), 0600); },
         1,
         "lumidrift_saver: cannot add the hacks to FILE: it would grow past 1048576 bytes, more than a settings file "
         "holds; it was left as it was\n",
         false},
    };
    int n = 0;
    for (const SetUpCase& c : CASES) {
        SCOPED_TRACE(c.name);
        if (c.as_root && geteuid() != 0) continue;  // root's case
        const std::string home = dir_ + "/home-" + std::to_string(++n);
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        give_to_nobody(home);
        ASSERT_NO_FATAL_FAILURE(c.make(home));
        const std::string link = home + "/.xscreensaver";
        std::error_code ec;
        const bool is_link = fs::is_symlink(link, ec);
        const std::string file = is_link && fs::exists(link, ec) ? fs::canonical(link).string() : link;
        const std::string folder = fs::path(file).parent_path();
        const FileState before = state_of(file);
        const std::vector<std::string> names = names_in(folder);

        const ChildResult r = add_hacks(saver({}), home, c.as_root);
        std::string said = c.said;
        // A new file starts with XScreenSaver's list where its app-defaults have one.
        const bool defaults = read_file(XSCREENSAVER_APP_DEFAULTS).find("programs:") != std::string::npos;
        for (const auto& [word, value] :
             {std::pair<std::string, std::string>{"FILE", file},
              {"HOME", home},
              {"HOW", BY_NAME},
              {"DEFAULTS", defaults ? "XScreenSaver's own list of hacks and " : ""}})
            for (std::size_t at; (at = said.find(word)) != std::string::npos;) said.replace(at, word.size(), value);
        EXPECT_EQ(r.exit_code(), c.status) << describe_status(r.status);
        EXPECT_EQ(c.status == 0 ? r.out : r.err, said);
        EXPECT_EQ(c.status == 0 ? r.err : r.out, "");
        const FileState after = state_of(file);
        EXPECT_EQ(fs::is_symlink(link, ec), is_link) << "the link was replaced by a file";
        if (!c.changed) {
            EXPECT_EQ(after, before) << "changed";
            EXPECT_EQ(names_in(folder), names) << "a file left beside it";
        } else {
            ASSERT_TRUE(after.exists);
            EXPECT_EQ(count_of(after.text, "lumidrift-transform --root"), 1) << after.text;
            if (geteuid() == 0) {
                EXPECT_EQ(after.owner, NOBODY);
            }
            if (before.exists) {
                EXPECT_EQ(without_hack_lines(after.text), before.text);
                EXPECT_EQ(after.mode, before.mode);
            } else {
                EXPECT_EQ(after.text.rfind("# XScreenSaver Preferences File\n", 0), 0u) << after.text;
                // XScreenSaver's own hacks stay the user's.
                if (read_file(XSCREENSAVER_APP_DEFAULTS).find("maze --root") != std::string::npos) {
                    EXPECT_NE(after.text.find("maze --root"), std::string::npos) << after.text;
                }
            }
            std::vector<std::string> now = names_in(folder);
            if (!before.exists) std::erase(now, ".xscreensaver");
            std::vector<std::string> kept = names;
            if (c.removed) std::erase(kept, c.removed);
            EXPECT_EQ(now, kept) << "a file left beside it, or one removed";
            const ChildResult again = add_hacks(saver({}), home, c.as_root);
            EXPECT_NE(again.out.find(" already lists the lumidrift hacks; nothing to change.\n"), std::string::npos)
                << again.out << again.err;
            EXPECT_EQ(state_of(file), after) << "changed the second time";
        }
        chmod(home.c_str(), 0755);
    }
}


// Its line cannot be written, or its file cannot grow: one line on standard
// error says what became of the file, with status 1, and a file it could
// not write is as it was, with nothing left beside it.
TEST_F(Saver, SaysWhatBecameOfTheFileWhenItCannotWriteOrSay) {
    struct Case {
        const char* name;
        int out_fd;            // its standard output
        rlim_t size_limit;     // bytes a file may grow to
        bool changed;
        const char* said;      // HOME, FILE and HOW as in SetsTheHacksUpOrSaysWhyNot
    };
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const Case CASES[] = {
        {"standard output full", full, RLIM_INFINITY, true,
         "lumidrift_saver: Added lumidrift-rotate, lumidrift-space and lumidrift-transform to the programs: list in "
         "FILEHOW, but cannot say so on standard output: No space left on device\n"},
        {"standard output closed", CLOSED_FD, RLIM_INFINITY, true,
         "lumidrift_saver: Added lumidrift-rotate, lumidrift-space and lumidrift-transform to the programs: list in "
         "FILEHOW, but cannot say so on standard output: Bad file descriptor\n"},
        {"a file size limit it reaches", -1, 64, false,
         "lumidrift_saver: cannot write in HOME: File too large; FILE was left as it was\n"},
    };
    int n = 0;
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string home = dir_ + "/home-" + std::to_string(++n);
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        give_to_nobody(home);
        const std::string file = home + "/.xscreensaver";
        ASSERT_NO_FATAL_FAILURE(write_settings(file, SETTINGS_WITHOUT, 0600));
        const FileState before = state_of(file);
        const std::vector<std::string> names = names_in(home);
        ChildLaunch launch = add_hacks_launch(saver({}), home);
        launch.out_fd = c.out_fd;
        launch.file_size_limit = c.size_limit;
        // Standard error through a pipe, which no file size limit holds.
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        launch.err_fd = err[1];
        ChildGuard child;
        child.pid = spawn_child(launch);
        ::close(err[1]);
        ASSERT_GT(child.pid, 0);
        int status = 0;
        ASSERT_TRUE(child.wait(EXIT_TIMEOUT, &status));
        std::string err_text;
        char buffer[4096];
        for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) err_text.append(buffer, got);
        ::close(err[0]);
        std::string said = c.said;
        for (const auto& [word, value] :
             {std::pair<std::string, std::string>{"FILE", file}, {"HOME", home}, {"HOW", BY_NAME}})
            for (std::size_t at; (at = said.find(word)) != std::string::npos;) said.replace(at, word.size(), value);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
        EXPECT_EQ(err_text, said);
        const FileState after = state_of(file);
        if (c.changed) {
            EXPECT_EQ(without_hack_lines(after.text), before.text);
            EXPECT_EQ(count_of(after.text, "lumidrift-transform --root"), 1) << after.text;
        } else {
            EXPECT_EQ(after, before) << "changed";
        }
        EXPECT_EQ(names_in(home), names) << "a file left beside it";
    }
    ::close(full);
}

// Installed with a prefix of its own (cmake --install --prefix DIR), the
// hacks lie in DIR's hack folder, which the XScreenSaver daemon does not
// search: the entries name each by its path there, the line says so, and
// each entry's command runs this saver as its hack.
TEST_F(Saver, NamesTheHacksInstalledBesideItByTheirPaths) {
    const std::string prefix = dir_ + "/prefix";
    const std::string bin = prefix + "/" LUMIDRIFT_INSTALL_BINDIR;
    const std::string hacks = prefix + "/" LUMIDRIFT_HACK_DIR;
    fs::create_directories(bin);
    fs::create_directories(hacks);
    const std::string saver_copy = bin + "/lumidrift_saver";
    fs::copy_file(SAVER, saver_copy);
    ASSERT_EQ(chmod(saver_copy.c_str(), 0755), 0);
    const std::string to_saver = fs::relative(saver_copy, hacks).string();
    for (const DemoEntry& demo : DEMOS)
        ASSERT_EQ(symlink(to_saver.c_str(), (hacks + "/" + HACK_PREFIX + demo.short_name).c_str()), 0);
    const std::string file = home() + "/.xscreensaver";
    ASSERT_NO_FATAL_FAILURE(write_settings(file, SETTINGS_WITHOUT, 0600));

    const ChildResult r = run_child(add_hacks_launch(saver({}), home(), false, saver_copy), EXIT_TIMEOUT);
    EXPECT_EQ(r.exit_code(), 0) << describe_status(r.status) << "\n" << r.err;
    EXPECT_EQ(r.out, std::string("Added ") + ADDED_ALL + " to the programs: list in " + file + ", by their paths in " +
                         hacks + ", which XScreenSaver does not search.\n");
    EXPECT_EQ(r.err, "");
    const std::string text = read_file(file);
    for (const DemoEntry& demo : DEMOS) {
        const std::string hack = hacks + "/" + HACK_PREFIX + demo.short_name;
        SCOPED_TRACE(hack);
        EXPECT_EQ(count_of(text, "\t" + hack + " --root\t"), 1) << text;
        // The entry's command, as the daemon runs it, on the daemon's path.
        ChildLaunch launch = saver({"--help"}, hack);
        set_variable(launch.env, "PATH", "/usr/bin:/bin");
        if (geteuid() == 0) launch.user = NOBODY;
        const ChildResult help = run_child(launch, EXIT_TIMEOUT);
        EXPECT_EQ(help.exit_code(), 0) << describe_status(help.status) << "\n" << help.err;
        EXPECT_EQ(help.out.rfind("Usage: lumidrift_saver", 0), 0u) << help.out;
    }
}

// Another program writes ~/.xscreensaver while the set-up runs, as a
// settings app does (a new file under a temporary name, renamed into
// place): held by strace just before it puts its own file in place, the
// set-up then starts again from the file that is there now, so the other's
// settings stay and the hacks are added to them; whether there was a file
// before or none.
TEST_F(Saver, StartsAgainFromAFileWrittenWhileItRan) {
    if (!executable(LUMIDRIFT_STRACE)) GTEST_SKIP() << "strace is not installed";
    const char* const THEIRS = "# Written by another settings app\nmode:\t\trandom\nprograms:\t\\\n  maze --root \\n\\\n\n";
    const char* const BEFORE[] = {nullptr, SETTINGS_WITHOUT};
    int n = 0;
    for (const char* before : BEFORE) {
        SCOPED_TRACE(before ? "a file it read" : "no file yet");
        const std::string home = dir_ + "/home-" + std::to_string(++n);
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        give_to_nobody(home);
        const std::string file = home + "/.xscreensaver";
        if (before) {
            ASSERT_NO_FATAL_FAILURE(write_settings(file, before, 0600));
        }

        // Its new file's fsync, the last call before it is put in place,
        // held 3 s the first time. As the test's own user (root, for the
        // home's owner): a daemon of nobody's that another case runs in
        // the test runner's process group may signal all of it as it ends.
        ChildLaunch launch = add_hacks_launch(saver({}), home, true);
        launch.argv.insert(launch.argv.begin(), {LUMIDRIFT_STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                                 "-e", "inject=fsync:delay_enter=3000000:when=1"});
        const std::string out_path = dir_ + "/out-" + std::to_string(n) + ".txt";
        const std::string err_path = dir_ + "/err-" + std::to_string(n) + ".txt";
        launch.out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        launch.err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ChildGuard tracer;
        tracer.pid = spawn_child(launch);
        ::close(launch.out_fd);
        ::close(launch.err_fd);
        ASSERT_GT(tracer.pid, 0);
        // The saver is strace's child; it is held once the kernel shows it
        // in that call.
        const Clock::time_point held_by = Clock::now() + START_TIMEOUT;
        for (bool held = false; !held;) {
            for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
                const std::string name = e.path().filename();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const pid_t pid = std::stoi(name);
                held = held || (parent_of(pid) == tracer.pid &&
                                read_file("/proc/" + name + "/syscall").rfind(std::to_string(SYS_fsync) + " ", 0) == 0);
            }
            int status = 0;
            ASSERT_FALSE(tracer.ended(&status)) << describe_status(status) << "\n" << read_file(err_path);
            ASSERT_LT(Clock::now(), held_by) << "the saver never reached its fsync";
            std::this_thread::sleep_for(POLL_STEP);
        }
        const std::string theirs_temp = home + "/.xscreensaver-theirs";
        ASSERT_NO_FATAL_FAILURE(write_settings(theirs_temp, THEIRS, 0600));
        ASSERT_EQ(rename(theirs_temp.c_str(), file.c_str()), 0);

        int status = 0;
        ASSERT_TRUE(tracer.wait(RUN_TIMEOUT, &status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status) << "\n"
                                                                   << read_file(err_path);
        const std::string text = read_file(file);
        EXPECT_EQ(without_hack_lines(text), THEIRS) << "the other program's settings were lost";
        EXPECT_EQ(count_of(text, "lumidrift-transform --root"), 1) << text;
        EXPECT_EQ(read_file(out_path),
                  std::string("Added ") + ADDED_ALL + " to the programs: list in " + file + BY_NAME + ".\n");
        EXPECT_EQ(names_in(home), std::vector<std::string>{".xscreensaver"}) << "a file left beside it";
    }
}

}  // namespace
