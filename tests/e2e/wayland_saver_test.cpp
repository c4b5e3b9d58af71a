// SPDX-License-Identifier: Zlib
// lumidrift_saver on Wayland, started as an idle daemon or a user starts
// it, under Debian's sway (headless, or nested where outputs must be
// unplugged) and weston (headless, no layer shell): what each output shows,
// read back with grim or weston's screenshooter and held pixel for pixel to
// the renderer's frame laid out by the picture-in-a-window room, and how
// the saver ends.
#include "demo_list.h"
#include "platform_offscreen.h"
#include "support.h"
#include "wayland_support.h"
#include "window_frames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds SHOW_TIMEOUT{15000};  // a --frames run to its last frame, on every output
constexpr milliseconds END_BOUND{1000};      // a key's or a signal's end
constexpr milliseconds EXIT_TIMEOUT{5000};
constexpr milliseconds STEP{50};

const unsigned SEED = GOLDEN_SEED + 3;  // any seed but the pinned one
constexpr Uint32 FRAME = 40;

// Frame `frame` of the demo from the seed, as the renderer draws it.
Picture offscreen_frame(const char* demo, Uint32 frame) {
    return {SCREEN_W, SCREEN_H, renderer_frame(*find_demo(demo)->hooks, SEED, frame)};
}

// The frame as an output of w x h pixels shows it (window_frames.h).
Picture as_shown(const Picture& frame, int w, int h, PictureScaling scaling) {
    return {w, h, window_shows(frame.words, w, h, scaling)};
}

// How many pixels differ, and the first, for a failure; "" if none.
std::string difference(const Picture& got, const Picture& want) {
    return picture_difference(got.w, got.h, got.words, want.w, want.h, want.words);
}

long lit(const Picture& p) {
    long n = 0;
    for (const std::uint32_t w : p.words) n += w != 0;
    return n;
}

// CPU seconds the process has used, from /proc.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class WaylandSaver : public testing::Test {
protected:
    void SetUp() override {
        if (!*WAYLAND_TOOLS.sway || !*WAYLAND_TOOLS.grim) GTEST_SKIP() << "needs sway and grim (Debian packages)";
        std::string error;
        dir_ = make_run_folder("lumidrift-wlsaver", &error);
        ASSERT_FALSE(dir_.empty()) << error;
    }

    void TearDown() override {
        {
            ChildGuard a, b;
            std::swap(a.pid, saver_.pid);
            std::swap(b.pid, window_.pid);
        }
        stop_sway(&sway_);
        stop_weston(&weston_);
        end_run_folder(dir_, HasFailure());
    }

    void start_sway(const SwayOptions& options = {}) {
        std::string error;
        ASSERT_TRUE(::start_sway(dir_, &sway_, &error, options)) << error;
    }

    void set_mode(const std::string& output, int w, int h, double scale = 1) {
        std::string error;
        ASSERT_TRUE(set_output_mode(sway_, output, w, h, scale, &error)) << error;
    }

    // The launch of the saver as a client of the server, its standard error
    // in the run's folder.
    ChildLaunch saver_launch(const WaylandServer& server, const std::string& home, std::vector<std::string> args) {
        args.insert(args.begin(), LUMIDRIFT_SAVER);
        ChildLaunch launch = wayland_client(server, home, args);
        launch.err_fd = open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return launch;
    }

    void start_saver(ChildLaunch launch) {
        saver_.pid = spawn_child(launch);
        close(launch.err_fd);
        ASSERT_GT(saver_.pid, 0);
    }

    void start_saver(std::vector<std::string> args) { start_saver(saver_launch(sway_.server, sway_.home, args)); }

    // rotate's frame FRAME, held: the plan's last frame, which stays.
    std::vector<std::string> held_frame(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--seed", std::to_string(SEED), "--frames", std::to_string(FRAME)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back("rotate");
        return args;
    }

    std::string err_path() const { return dir_ + "/saver.err"; }

    // A key pressed on a keyboard that is there first: wtype's virtual
    // keyboard joins the seat as it starts, and the surface with the focus
    // is told of it a moment later; a key pressed at once would reach no
    // one. So it waits before its key, as a keyboard plugged in long before.
    void type_key(const std::string& key) {
        const ChildResult r =
            run_child(wayland_client(sway_.server, sway_.home, {WAYLAND_TOOLS.wtype, "-s", "500", "-k", key}),
                      EXIT_TIMEOUT);
        ASSERT_EQ(r.exit_code(), 0) << r.err;
    }

    // Takes screenshots of the output until the test holds of one; fails
    // after the timeout, or if the saver ended.
    template <typename Test, typename What>
    void shot_until(const std::string& output, Test test, Picture* shot, What what,
                    milliseconds timeout = SHOW_TIMEOUT) {
        std::string error;
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            int status = 0;
            if (saver_.pid > 0) {
                ASSERT_FALSE(saver_.ended(&status)) << "the saver " << describe_status(status) << ": "
                                                      << read_file(err_path());
            }
            const bool taken = weston_.server.pid > 0 ? screenshot(weston_, shot, &error)
                                                      : screenshot(sway_, output, shot, &error);
            if (taken && test(*shot)) return;
            ASSERT_LT(Clock::now(), deadline) << what() << (taken ? "" : ": " + error);
            std::this_thread::sleep_for(STEP);
        }
    }

    // With LUMIDRIFT_WAYLAND_SHOTS naming a folder, the screenshot is
    // kept there (a PPM named after the test and the output), to be looked at.
    void keep_shot(const Picture& shot, const std::string& output) {
        const char* folder = std::getenv("LUMIDRIFT_WAYLAND_SHOTS");
        if (!folder || !*folder) return;
        static int count = 0;
        std::ofstream ppm(std::string(folder) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "-" + std::to_string(++count) + "-" + (output.empty() ? "weston" : output) + ".ppm",
                          std::ios::binary);
        ppm << "P6\n" << shot.w << " " << shot.h << "\n255\n";
        for (const std::uint32_t w : shot.words)
            ppm.put(static_cast<char>(w >> 16)).put(static_cast<char>(w >> 8)).put(static_cast<char>(w));
    }

    // The output shows `want`, every pixel, within the timeout.
    void shows(const std::string& output, const Picture& want, const std::string& what) {
        Picture shot;
        std::string last;
        shot_until(
            output, [&](const Picture& p) { return (last = difference(p, want)).empty(); }, &shot,
            [&] { return what + ": " + last; });
        keep_shot(shot, output);
    }

    // The output shows something of the saver's (not sway's grey).
    void drawn(const std::string& output) {
        Picture shot;
        shot_until(output, [](const Picture& p) { return !p.words.empty() && p.words[0] == 0; }, &shot,
                   [&] { return "the saver draws nothing on " + output; });
    }

    // The saver ends within the bound with the status the test holds of.
    template <typename Test>
    void ends_within(milliseconds bound, Test test, const std::string& what) {
        int status = 0;
        const Clock::time_point start = Clock::now();
        ASSERT_TRUE(saver_.wait(EXIT_TIMEOUT, &status)) << "the saver did not end";
        EXPECT_LE(Clock::now() - start, bound) << what;
        EXPECT_TRUE(test(status)) << what << ": " << describe_status(status);
    }

    std::string dir_;
    Sway sway_;
    Weston weston_;
    ChildGuard saver_, window_;
};

bool exited(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Every output size, filling and whole: the screenshot is the renderer's
// frame laid out by the fill rule on the output's own pixels.
struct SizeCase {
    int w, h;
    double scale;
    bool whole;
};

TEST_F(WaylandSaver, EachOutputShowsTheRenderersFrameLaidOut) {
    const SizeCase CASES[] = {{1920, 1080, 1, false}, {2560, 1440, 1, false}, {1366, 768, 1, false},
                              {1920, 1080, 1, true},  {1920, 1080, 2, false}, {3840, 2160, 2, false},
                              {1, 1, 1, false},       {7680, 4320, 1, false}};
    const Picture frame = offscreen_frame("rotate", FRAME);
    ASSERT_NO_FATAL_FAILURE(start_sway());
    for (const SizeCase& c : CASES) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " scale " +
                                 std::to_string(c.scale) + (c.whole ? " --whole" : "");
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(set_mode("HEADLESS-1", c.w, c.h, c.scale));
        ASSERT_NO_FATAL_FAILURE(start_saver(held_frame(c.whole ? std::vector<std::string>{"--whole"}
                                                                : std::vector<std::string>{})));
        ASSERT_NO_FATAL_FAILURE(shows("HEADLESS-1", as_shown(frame, c.w, c.h, c.whole ? PICTURE_WHOLE : PICTURE_FILL),
                                      "not the frame laid out"));
        kill(saver_.pid, SIGTERM);
        ASSERT_NO_FATAL_FAILURE(ends_within(
            END_BOUND, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }, "SIGTERM"));
    }
}

// A key ends it at once, quietly, with status 0; each ending signal ends it
// by that signal.
TEST_F(WaylandSaver, AKeyOrASignalEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    ASSERT_NO_FATAL_FAILURE(start_saver({"rotate"}));
    ASSERT_NO_FATAL_FAILURE(drawn("HEADLESS-1"));
    ASSERT_NO_FATAL_FAILURE(type_key("a"));
    ASSERT_NO_FATAL_FAILURE(ends_within(END_BOUND, [](int s) { return exited(s, 0); }, "a key"));
    EXPECT_EQ(read_file(err_path()), "");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ASSERT_NO_FATAL_FAILURE(start_saver({"space"}));
        ASSERT_NO_FATAL_FAILURE(drawn("HEADLESS-1"));
        kill(saver_.pid, sig);
        ASSERT_NO_FATAL_FAILURE(
            ends_within(END_BOUND, [sig](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == sig; }, "the signal"));
    }
}

// The pointer (a virtual one of the tests' own, which joins the seat and
// comes onto the saver's surface by a first move): a move of a few pixels
// leaves it running, a longer one or a click ends it, with status 0 and
// nothing printed.
struct PointerCase {
    const char* what;
    std::vector<std::string> actions;
    bool ends;
};

TEST_F(WaylandSaver, ThePointerEndsItByAClickOrAMove) {
    const PointerCase CASES[] = {
        {"moves of 3 pixels", {"move", "3", "0", "move", "0", "3", "move", "-3", "0"}, false},
        {"a move of 40 pixels", {"move", "40", "0"}, true},
        {"a click", {"click"}, true},
    };
    ASSERT_NO_FATAL_FAILURE(start_sway());
    for (const PointerCase& c : CASES) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(start_saver({"rotate"}));
        ASSERT_NO_FATAL_FAILURE(drawn("HEADLESS-1"));
        std::vector<std::string> argv = {LUMIDRIFT_WAYLAND_POINTER, "wait", "300", "move", "2", "2", "wait", "300"};
        argv.insert(argv.end(), c.actions.begin(), c.actions.end());
        const ChildResult r = run_child(wayland_client(sway_.server, sway_.home, argv), EXIT_TIMEOUT);
        ASSERT_EQ(r.exit_code(), 0) << r.err;
        if (c.ends) {
            ASSERT_NO_FATAL_FAILURE(ends_within(END_BOUND, [](int s) { return exited(s, 0); }, c.what));
            EXPECT_EQ(read_file(err_path()), "");
        } else {
            std::this_thread::sleep_for(END_BOUND);
            int status = 0;
            ASSERT_FALSE(saver_.ended(&status)) << c.what << " ended it: " << describe_status(status);
            kill(saver_.pid, SIGTERM);
            ASSERT_NO_FATAL_FAILURE(ends_within(
                END_BOUND, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }, "SIGTERM"));
        }
    }
}

// Two outputs of different sizes each get their own layout; one added
// while it runs (here while the last frame is held) gets its picture too.
TEST_F(WaylandSaver, EveryOutputItsOwnPictureAndANewOneToo) {
    ASSERT_NO_FATAL_FAILURE(start_sway({.outputs = 2}));
    ASSERT_NO_FATAL_FAILURE(set_mode("HEADLESS-1", 1920, 1080));
    ASSERT_NO_FATAL_FAILURE(set_mode("HEADLESS-2", 1366, 768, 2));
    const Picture frame = offscreen_frame("space", FRAME);
    std::vector<std::string> args = held_frame();
    args.back() = "space";
    ASSERT_NO_FATAL_FAILURE(start_saver(args));
    ASSERT_NO_FATAL_FAILURE(shows("HEADLESS-1", as_shown(frame, 1920, 1080, PICTURE_FILL), "the first output"));
    ASSERT_NO_FATAL_FAILURE(shows("HEADLESS-2", as_shown(frame, 1366, 768, PICTURE_FILL), "the second output"));
    std::string third, error;
    ASSERT_TRUE(create_output(sway_, &third, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(set_mode(third, 2560, 1440));
    ASSERT_NO_FATAL_FAILURE(shows(third, as_shown(frame, 2560, 1440, PICTURE_FILL), "the output added"));
}

// Nested sway, whose outputs can be unplugged: the others stay drawn and
// the saver runs on.
TEST_F(WaylandSaver, AnOutputUnpluggedLeavesTheOthersDrawn) {
    ASSERT_NO_FATAL_FAILURE(start_sway({.nested = true}));
    std::string second, error;
    ASSERT_TRUE(create_output(sway_, &second, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(set_mode("WL-1", 1280, 720));
    ASSERT_NO_FATAL_FAILURE(set_mode(second, 1024, 768));
    const Picture frame = offscreen_frame("rotate", FRAME);
    ASSERT_NO_FATAL_FAILURE(start_saver(held_frame()));
    ASSERT_NO_FATAL_FAILURE(shows(second, as_shown(frame, 1024, 768, PICTURE_FILL), "the second output"));
    ASSERT_TRUE(unplug_output(sway_, second, &error)) << error;
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(shows("WL-1", as_shown(frame, 1280, 720, PICTURE_FILL), "the output left"));
}

// --background: drawn below windows; a key does not end it; a window
// opened above covers it.
TEST_F(WaylandSaver, BackgroundIsAWallpaper) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    ASSERT_NO_FATAL_FAILURE(set_mode("HEADLESS-1", 1920, 1080));
    const Picture frame = offscreen_frame("rotate", FRAME);
    const Picture want = as_shown(frame, 1920, 1080, PICTURE_FILL);
    ASSERT_NO_FATAL_FAILURE(start_saver(held_frame({"--background"})));
    ASSERT_NO_FATAL_FAILURE(shows("HEADLESS-1", want, "the wallpaper"));
    ASSERT_NO_FATAL_FAILURE(type_key("Escape"));
    std::this_thread::sleep_for(END_BOUND);
    std::string error;
    int status = 0;
    ASSERT_FALSE(saver_.ended(&status)) << "a key ended the wallpaper: " << describe_status(status);
    ASSERT_TRUE(open_window(sway_, &window_, &error)) << error;
    Picture shot;
    // The window is black with a few coloured marks: of the stars' pixels
    // hardly any still shows.
    ASSERT_NO_FATAL_FAILURE(shot_until(
        "HEADLESS-1",
        [&](const Picture& p) {
            long stars = 0;
            for (std::size_t i = 0; i < p.words.size(); ++i) stars += want.words[i] != 0 && p.words[i] == want.words[i];
            return p.w == want.w && stars < lit(want) / 20;
        },
        &shot, [] { return "the window does not cover the wallpaper"; }));
}

// A socket handed over in WAYLAND_SOCKET, with no WAYLAND_DISPLAY: drawn
// as through the socket's name.
TEST_F(WaylandSaver, AHandedOverSocketDrawsAsTheDisplaysName) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    std::string error;
    const int fd = connect_wayland(sway_.server, &error);
    ASSERT_GE(fd, 0) << error;
    ChildLaunch launch = saver_launch(sway_.server, sway_.home, held_frame());
    remove_variable(launch.env, "WAYLAND_DISPLAY");
    set_variable(launch.env, "WAYLAND_SOCKET", std::to_string(fd));
    launch.pass_fd = fd;
    ASSERT_NO_FATAL_FAILURE(start_saver(launch));
    close(fd);
    ASSERT_NO_FATAL_FAILURE(shows("HEADLESS-1", as_shown(offscreen_frame("rotate", FRAME), 1280, 720, PICTURE_FILL),
                                  "through the handed-over socket"));
}

// Weston has no layer shell: one full-screen toplevel, drawn as the fill
// rule says; headless weston has no seat, so only a signal can end it.
TEST_F(WaylandSaver, WithoutALayerShellAFullScreenWindow) {
    if (!*WAYLAND_TOOLS.weston) GTEST_SKIP() << "needs weston (Debian package weston)";
    std::string error;
    ASSERT_TRUE(start_weston(dir_, &weston_, &error, 1024, 768)) << error;
    ASSERT_NO_FATAL_FAILURE(start_saver(saver_launch(weston_.server, weston_.home, held_frame())));
    ASSERT_NO_FATAL_FAILURE(
        shows("", as_shown(offscreen_frame("rotate", FRAME), 1024, 768, PICTURE_FILL), "weston's output"));
    kill(saver_.pid, SIGTERM);
    ASSERT_NO_FATAL_FAILURE(
        ends_within(END_BOUND, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }, "SIGTERM"));
}

// With no output at all it waits, using no CPU, and draws on the first
// that comes.
TEST_F(WaylandSaver, WithNoOutputItWaitsIdle) {
    ASSERT_NO_FATAL_FAILURE(start_sway({.outputs = 0}));
    ASSERT_NO_FATAL_FAILURE(start_saver({"rotate"}));
    std::this_thread::sleep_for(milliseconds(300));
    const double before = cpu_seconds(saver_.pid);
    std::this_thread::sleep_for(milliseconds(1000));
    EXPECT_LT(cpu_seconds(saver_.pid) - before, 0.05) << "it spins with no output";
    std::string name, error;
    ASSERT_TRUE(create_output(sway_, &name, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(drawn(name));
}

// The compositor gone mid-run: one line, status 1.
TEST_F(WaylandSaver, ACompositorGoneMidRunIsOneLine) {
    ASSERT_NO_FATAL_FAILURE(start_sway());
    ASSERT_NO_FATAL_FAILURE(start_saver({"rotate"}));
    ASSERT_NO_FATAL_FAILURE(drawn("HEADLESS-1"));
    stop_sway(&sway_);
    ASSERT_NO_FATAL_FAILURE(ends_within(EXIT_TIMEOUT, [](int s) { return exited(s, 1); }, "the compositor gone"));
    std::string err = read_file(err_path());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("lumidrift_saver: ", 0), 0u) << err;

}

// A connection that names nothing, or a handed-over one that is not: one
// line, status 1.
TEST(WaylandSaverStart, ANamedConnectionThatIsNoneIsOneLine) {
    const std::pair<const char*, const char*> CASES[] = {
        {"WAYLAND_DISPLAY", "wayland-none"}, {"WAYLAND_SOCKET", "99"}, {"WAYLAND_SOCKET", "abc"}};
    for (const auto& [name, value] : CASES) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        ChildLaunch launch;
        launch.argv = {LUMIDRIFT_SAVER, "rotate"};
        launch.env = {"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=/tmp", std::string(name) + "=" + value};
        const ChildResult r = run_child(launch, EXIT_TIMEOUT);
        EXPECT_EQ(r.exit_code(), 1) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(std::string(name) == "WAYLAND_DISPLAY" ? value : name), std::string::npos) << r.err;
    }
}

// How it picks: X when X is asked for, even with a compositor named; and
// --background, which needs the layer shell: refused on X (a bad argument)
// and under weston (the compositor lacks it). One line each, nothing drawn.
struct ChoiceCase {
    const char* what;
    std::vector<std::string> args;
    const char* xscreensaver_window;  // or null
    bool on_weston;
    int status;
    const char* says;
};

TEST_F(WaylandSaver, XWhenAskedForAndTheBackgroundOnlyWithALayerShell) {
    if (!*WAYLAND_TOOLS.weston) GTEST_SKIP() << "needs weston (Debian package weston)";
    const ChoiceCase CASES[] = {
        {"--root", {"--root", "rotate"}, nullptr, false, 1, "cannot open display"},
        {"XSCREENSAVER_WINDOW", {"rotate"}, "0x200001", false, 1, "cannot open display"},
        {"--background with --root", {"--background", "--root", "rotate"}, nullptr, false, 2, "--background"},
        {"--background on weston", {"--background", "rotate"}, nullptr, true, 1, "layer shell"},
    };
    ASSERT_NO_FATAL_FAILURE(start_sway());
    const std::string beside = dir_ + "/weston";  // sway has the run's folder
    ASSERT_EQ(mkdir(beside.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(start_weston(beside, &weston_, &error)) << error;
    for (const ChoiceCase& c : CASES) {
        SCOPED_TRACE(c.what);
        const WaylandServer& server = c.on_weston ? weston_.server : sway_.server;
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), LUMIDRIFT_SAVER);
        ChildLaunch launch = wayland_client(server, c.on_weston ? weston_.home : sway_.home, argv);
        if (c.xscreensaver_window) set_variable(launch.env, "XSCREENSAVER_WINDOW", c.xscreensaver_window);
        const ChildResult r = run_child(launch, EXIT_TIMEOUT);
        EXPECT_EQ(r.exit_code(), c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 2 : 1) << r.err;
    }
}

}  // namespace
