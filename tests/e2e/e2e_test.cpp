// SPDX-License-Identifier: Zlib
// End-to-end tests: the built demos, started as a user starts them.
//
// Every case runs one demo binary on one SDL 1.2 runtime (the classic library
// the demos link against, or sdl12-compat chosen through LD_LIBRARY_PATH) in a
// fresh working directory, and judges it only by what a user can see: exit
// status, standard error, fps.txt, the window and its pixels. Children are
// started with an explicit argv and environment (support.h) and are always
// reaped within a bounded wait; a hang is killed and reported.
#include "demo_list.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- the two tables every check runs over ---------------------------------

// The built programs, in the build's order of the demos (demo_list.h's).
const char* const DEMO_PATHS[] = {LUMIDRIFT_DEMO_PATHS};
static_assert(std::size(DEMO_PATHS) == DEMO_COUNT, "one built program per demo");

struct BuiltDemo {
    const char* name;
    const char* path;
    const char* caption;
};

std::vector<BuiltDemo> built_demos() {
    std::vector<BuiltDemo> demos;
    for (int i = 0; i < DEMO_COUNT; ++i)
        demos.push_back({DEMOS[i].name, DEMO_PATHS[i], DEMOS[i].hooks->caption});
    return demos;
}

enum RuntimeKind { RUNTIME_CLASSIC, RUNTIME_COMPAT };

struct Runtime {
    const char* name;
    RuntimeKind kind;
};

const Runtime RUNTIMES[] = {
    {"classic", RUNTIME_CLASSIC},  // the system libSDL-1.2.so.0 the demos link against
    {"compat", RUNTIME_COMPAT},    // sdl12-compat, picked up through LD_LIBRARY_PATH
};

const char* const COMPAT_DIR = LUMIDRIFT_SDL12_COMPAT_DIR;
const char* const XVFB = LUMIDRIFT_XVFB;
const char* const XDOTOOL = LUMIDRIFT_XDOTOOL;
const char* const XWD = LUMIDRIFT_XWD;
const char* const XPROP = LUMIDRIFT_XPROP;
const char* const DESKTOP_ENTRIES = LUMIDRIFT_DESKTOP_ENTRIES;  // a prefix: NAME.desktop.in follows
constexpr bool SANITIZED_DEMOS = LUMIDRIFT_SANITIZED_DEMOS;

using Case = std::tuple<BuiltDemo, Runtime>;

void PrintTo(const BuiltDemo& d, std::ostream* os) { *os << d.name; }
void PrintTo(const Runtime& r, std::ostream* os) { *os << r.name; }

std::string case_name(const testing::TestParamInfo<Case>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Bounds for every wait on a child. None of them is reached by a healthy run.
constexpr milliseconds START_TIMEOUT{10000};    // Xvfb reporting its display, a window mapping
constexpr milliseconds EXIT_TIMEOUT{5000};      // a demo ending after SIGTERM or a key press
constexpr milliseconds TOOL_TIMEOUT{10000};     // one xdotool or xwd call
constexpr milliseconds SIGTERM_AFTER{2500};     // length of a dummy-driver run
constexpr milliseconds STILL_RUNNING_FOR{1000}; // after mouse motion and clicks
constexpr milliseconds POLL_STEP{20};

// ---- child processes -------------------------------------------------------

// The inherited environment without anything that would choose a display,
// an SDL driver or a library for the child; each case adds back what it means.
std::vector<std::string> clean_environment() {
    std::vector<std::string> env = inherited_environment();
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH", "LD_PRELOAD"})
        remove_variable(env, name);
    std::erase_if(env, [](const std::string& var) { return var.rfind("SDL_", 0) == 0; });
    return env;
}

std::vector<std::string> demo_environment(const Runtime& runtime) {
    std::vector<std::string> env = clean_environment();
    if (runtime.kind == RUNTIME_COMPAT) set_variable(env, "LD_LIBRARY_PATH", COMPAT_DIR);
    return env;
}

std::string inherited(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// ---- files -----------------------------------------------------------------

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumidrift-e2e-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return {};
    return buffer.data();
}

int open_for_child(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool executable(const char* path) { return path && *path && access(path, X_OK) == 0; }

// ---- what the demos leave behind -------------------------------------------

// The two lines of a run report.
const std::regex REPORT_LINES("fps    : (-?[0-9]+)\nruntime: (-?[0-9]+)\n");

// Checks fps.txt in the run's directory: two lines of the fixed format, a
// positive rate, a runtime that agrees with the wall time the test measured,
// and a frame count the paced loop could have drawn in that time.
void expect_report(const std::string& dir, Clock::duration wall) {
    const std::string path = dir + "/fps.txt";
    ASSERT_TRUE(fs::exists(path)) << "no fps.txt after a normal run";
    const std::string text = read_file(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, REPORT_LINES)) << "fps.txt is not the two report lines:\n" << text;
    const long fps = std::stol(m[1]);
    const long runtime = std::stol(m[2]);

    // The runtime is the difference of two whole-second clock samples taken
    // inside the measured interval: at most its length rounded up, at least
    // its length rounded down less the second that process start-up and
    // shutdown may cost.
    const double wall_s = std::chrono::duration<double>(wall).count();
    EXPECT_LE(runtime, static_cast<long>(std::ceil(wall_s))) << "wall time " << wall_s << " s";
    EXPECT_GE(runtime, static_cast<long>(std::floor(wall_s)) - 1) << "wall time " << wall_s << " s";

    EXPECT_GT(fps, 0);
    // Pacing makes every two consecutive passes span at least 16 ms, so the
    // frames drawn (at least fps x runtime) cannot exceed two per 16 ms.
    const long wall_ms = std::chrono::duration_cast<milliseconds>(wall).count();
    EXPECT_LE(fps * std::max(runtime, 1L), 2 * (wall_ms / 16) + 4)
        << "more frames than the 16 ms pacing allows in " << wall_ms << " ms";
}

// Checks which libSDL-1.2 the running demo has mapped.
void expect_runtime_loaded(pid_t pid, const Runtime& runtime) {
    const std::string maps = read_file("/proc/" + std::to_string(pid) + "/maps");
    ASSERT_NE(maps.find("libSDL-1.2.so"), std::string::npos) << "no libSDL-1.2 mapped:\n" << maps;
    std::error_code ec;
    const std::string compat_dir = fs::canonical(COMPAT_DIR, ec).string();
    const bool in_compat_dir = !ec && maps.find(compat_dir + "/libSDL-1.2.so") != std::string::npos;
    const bool named_compat = maps.find("sdl12-compat") != std::string::npos;
    const bool sdl2 = maps.find("libSDL2") != std::string::npos;
    if (runtime.kind == RUNTIME_COMPAT) {
        EXPECT_TRUE(in_compat_dir && named_compat) << "sdl12-compat not loaded from " << COMPAT_DIR;
        EXPECT_TRUE(sdl2) << "sdl12-compat loaded but SDL 2 is not mapped";
    } else {
        EXPECT_FALSE(in_compat_dir || named_compat) << "classic run loaded sdl12-compat";
        EXPECT_FALSE(sdl2) << "classic run mapped SDL 2";
    }
}

// ---- screenshots -----------------------------------------------------------

// A screen grab as 0xRRGGBB words, row by row.
struct Screenshot {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

uint32_t be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
           (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

// An 8-bit channel of a pixel, taken through its mask; false unless the mask
// is eight contiguous bits.
bool channel(uint32_t mask, int* shift) {
    if (mask == 0) return false;
    int s = 0;
    while (!((mask >> s) & 1u)) ++s;
    *shift = s;
    return (mask >> s) == 0xFFu;
}

bool xwd_error(std::string* error, const char* what) {
    *error = what;
    return false;
}

// Parses an X window dump (file version 7) of a 32-bit ZPixmap: a header of
// big-endian 32-bit fields (its length is the first field and includes the
// window name), then the colour map entries of 12 bytes each, then the rows.
bool parse_xwd(const std::string& d, Screenshot* shot, std::string* error) {
    enum {
        H_HEADER_SIZE, H_FILE_VERSION, H_PIXMAP_FORMAT, H_PIXMAP_DEPTH, H_PIXMAP_WIDTH, H_PIXMAP_HEIGHT,
        H_XOFFSET, H_BYTE_ORDER, H_BITMAP_UNIT, H_BITMAP_BIT_ORDER, H_BITMAP_PAD, H_BITS_PER_PIXEL,
        H_BYTES_PER_LINE, H_VISUAL_CLASS, H_RED_MASK, H_GREEN_MASK, H_BLUE_MASK, H_BITS_PER_RGB,
        H_COLORMAP_ENTRIES, H_NCOLORS, H_FIELD_COUNT = 25
    };
    constexpr uint32_t ZPIXMAP = 2, XWD_VERSION = 7, COLOR_ENTRY_SIZE = 12;
    if (d.size() < H_FIELD_COUNT * 4u) return xwd_error(error, "shorter than an XWD header");
    auto field = [&](int i) { return be32(d, size_t(i) * 4); };
    if (field(H_FILE_VERSION) != XWD_VERSION) return xwd_error(error, "not XWD version 7");
    if (field(H_PIXMAP_FORMAT) != ZPIXMAP) return xwd_error(error, "not a ZPixmap");
    if (field(H_BITS_PER_PIXEL) != 32) return xwd_error(error, "not 32 bits per pixel");
    const uint32_t width = field(H_PIXMAP_WIDTH), height = field(H_PIXMAP_HEIGHT);
    const uint32_t line = field(H_BYTES_PER_LINE);
    if (width == 0 || height == 0 || line < width * 4) return xwd_error(error, "bad image size");
    int rs, gs, bs;
    if (!channel(field(H_RED_MASK), &rs) || !channel(field(H_GREEN_MASK), &gs) ||
        !channel(field(H_BLUE_MASK), &bs))
        return xwd_error(error, "colour masks are not 8 bits each");
    const uint64_t data_at = uint64_t(field(H_HEADER_SIZE)) + uint64_t(field(H_NCOLORS)) * COLOR_ENTRY_SIZE;
    if (field(H_HEADER_SIZE) < H_FIELD_COUNT * 4u || data_at + uint64_t(line) * height > d.size())
        return xwd_error(error, "file shorter than its header promises");
    const bool msb_first = field(H_BYTE_ORDER) == 1;

    shot->width = width;
    shot->height = height;
    shot->rgb.assign(size_t(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(data_at) + size_t(y) * line + size_t(x) * 4;
            const uint32_t be = be32(d, at);
            const uint32_t pixel = msb_first ? be : __builtin_bswap32(be);
            const uint32_t r = (pixel >> rs) & 0xFF, g = (pixel >> gs) & 0xFF, b = (pixel >> bs) & 0xFF;
            shot->rgb[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

// ---- the fixture -----------------------------------------------------------

// One demo on one runtime, in a working directory of its own that is removed
// afterwards unless the case failed.
class DemoRun : public testing::TestWithParam<Case> {
protected:
    const BuiltDemo& demo() const { return std::get<0>(GetParam()); }
    const Runtime& runtime() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        if (runtime().kind == RUNTIME_COMPAT && !fs::is_directory(COMPAT_DIR))
            GTEST_SKIP() << "sdl12-compat folder " << COMPAT_DIR
                         << " does not exist (set LUMIDRIFT_SDL12_COMPAT_DIR)";
        ASSERT_TRUE(executable(demo().path)) << demo().path << " is not an executable";
        ASSERT_EQ(fs::path(demo().path).filename(), demo().name)
            << "the build's programs are not in its order of the demos";
        dir_ = make_temp_dir();
        ASSERT_FALSE(dir_.empty()) << "cannot create a temporary directory";
    }

    void TearDown() override {
        if (dir_.empty()) return;
        if (HasFailure()) {
            std::cout << "kept the run's directory " << dir_ << "\n";
        } else {
            std::error_code ec;
            fs::remove_all(dir_, ec);
        }
    }

    // Starts the demo as the launch says (argv and stderr are filled in
    // here, under the wrapper if one is set), in the run's directory unless
    // the launch names another; its stderr goes to a file in the run's
    // directory.
    pid_t start_demo(ChildLaunch launch) {
        launch.argv = wrapper_;
        launch.argv.push_back(demo().path);
        launch.block_quit_signals = block_quit_signals_;
        if (launch.cwd.empty()) launch.cwd = dir_;
        launch.err_fd = open_for_child(stderr_path());
        const pid_t pid = spawn_child(launch);
        if (launch.err_fd >= 0) close(launch.err_fd);
        return pid;
    }

    // The demo's environment on this case's runtime with the SDL video driver given.
    std::vector<std::string> driver_environment(const char* driver) const {
        std::vector<std::string> env = demo_environment(runtime());
        set_variable(env, "SDL_VIDEODRIVER", driver);
        return env;
    }

    std::string stderr_path() const { return dir_ + "/stderr.txt"; }
    std::string demo_stderr() const { return read_file(stderr_path()); }

    std::string dir_;
    std::vector<std::string> wrapper_;  // a program the demo is started under (strace), or none
    bool block_quit_signals_ = false;   // the demo starts with SIGINT and SIGTERM blocked
};

// The pid of the one child of a process (the demo strace runs), or 0
// while it has none.
pid_t only_child(pid_t parent) {
    pid_t child = 0;
    std::istringstream children(
        read_file("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children"));
    children >> child;
    return child;
}

// ---- check: a display-less run ended by SIGTERM ----------------------------

using DummyDriver = DemoRun;

TEST_P(DummyDriver, RunsUntilSigtermThenReports) {
    const Clock::time_point started = Clock::now();
    ChildGuard child;
    child.pid = start_demo({.env = driver_environment("dummy")});
    ASSERT_GT(child.pid, 0);

    // The demo turns SIGTERM into a quit request from the start of SDL's
    // initialisation; it must keep running until then.
    int status = 0;
    while (Clock::now() - started < SIGTERM_AFTER) {
        ASSERT_FALSE(child.ended(&status))
            << "ended early: " << describe_status(status) << "\n" << demo_stderr();
        std::this_thread::sleep_for(POLL_STEP);
    }
    expect_runtime_loaded(child.pid, runtime());
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    const bool ended = child.wait(EXIT_TIMEOUT, &status);
    const Clock::duration wall = Clock::now() - started;
    ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count() << " ms after SIGTERM; killed";

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
    EXPECT_EQ(demo_stderr(), "");
    expect_report(dir_, wall);
}

// ---- check: SDL cannot start -----------------------------------------------

using UnknownDriver = DemoRun;

TEST_P(UnknownDriver, PrintsOneOopsLineAndExitsWithOne) {
    ChildGuard child;
    child.pid = start_demo({.env = driver_environment("lumidrift_no_such_driver")});
    ASSERT_GT(child.pid, 0);
    int status = 0;
    const bool ended = child.wait(EXIT_TIMEOUT, &status);
    ASSERT_TRUE(ended) << "did not end without a video driver; killed";

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
    const std::string err = demo_stderr();
    static const std::regex OOPS(R"(\.oO \( Oops : .+ \)\n)");
    EXPECT_TRUE(std::regex_match(err, OOPS)) << "stderr is not one Oops line:\n" << err;
    EXPECT_FALSE(fs::exists(dir_ + "/fps.txt")) << "a failed start wrote fps.txt";
}

// ---- check: a text display whose output goes --------------------------------

// Where the classic SDL's text-mode driver (libcaca's, which the classic
// library falls back to without X) draws, and how that output goes.
enum TextOutput {
    PIPE_READ_THEN_CLOSED,  // a pipe whose reader leaves after 100 bytes (`rotate_demo | head -c 100`)
    PIPE_WITHOUT_READER,    // a pipe whose reader has gone before the demo starts
    TERMINAL_HUNG_UP,       // a terminal that hangs up while the demo draws on it
};

struct TextOutputCase {
    const char* name;
    TextOutput output;
};

const TextOutputCase TEXT_OUTPUT_CASES[] = {
    {"a pipe whose reader leaves", PIPE_READ_THEN_CLOSED},
    {"a pipe without a reader", PIPE_WITHOUT_READER},
    {"a terminal that hangs up", TERMINAL_HUNG_UP},
};

// A demo whose text display goes ends this soon, with this line alone, as
// one whose X display goes.
constexpr milliseconds TEXT_LOSS_BOUND{1000};
const char TEXT_DISPLAY_LINE[] = ".oO ( Oops: the text display on standard output was lost )\n";
constexpr size_t TEXT_READ_BYTES = 100;

// Reads and drops what comes through fd until at least `bytes` have come;
// false if they do not within the timeout.
bool read_at_least(int fd, size_t bytes, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    size_t got = 0;
    char buffer[4096];
    while (got < bytes) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd readable = {fd, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, int(left)) != 1) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// The demo's output: the test keeps the reading side, the demo gets the
// other. A pseudo-terminal stands for the user's terminal.
struct TextOutputEnds {
    int reader = -1, demo_side = -1;
    bool open(TextOutput output) {
        if (output != TERMINAL_HUNG_UP) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) return false;
            reader = fds[0];
            demo_side = fds[1];
            return true;
        }
        reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return false;
        const char* name = ptsname(reader);
        demo_side = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        return demo_side >= 0;
    }
    void close_reader() {
        if (reader >= 0) close(reader);
        reader = -1;
    }
    ~TextOutputEnds() {
        close_reader();
        if (demo_side >= 0) close(demo_side);
    }
};

using TextDisplay = DemoRun;

TEST_P(TextDisplay, EndsWithItsLineWhenItsOutputGoes) {
    for (const TextOutputCase& c : TEXT_OUTPUT_CASES) {
        SCOPED_TRACE(c.name);
        TextOutputEnds ends;
        if (!ends.open(c.output)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made on this machine\n";
            continue;
        }
        if (c.output == PIPE_WITHOUT_READER) ends.close_reader();
        std::vector<std::string> env = driver_environment("caca");
        set_variable(env, "TERM", "xterm");  // the terminal the driver's curses writes for
        ChildGuard child;
        Clock::time_point gone = Clock::now();
        child.pid = start_demo({.env = env, .out_fd = ends.demo_side});
        ASSERT_GT(child.pid, 0);
        close(ends.demo_side);
        ends.demo_side = -1;
        if (c.output != PIPE_WITHOUT_READER) {
            ASSERT_TRUE(read_at_least(ends.reader, TEXT_READ_BYTES, START_TIMEOUT))
                << "drew nothing on its output within " << START_TIMEOUT.count() << " ms\n" << demo_stderr();
            int status = 0;
            ASSERT_FALSE(child.ended(&status)) << "ended while its output was there: " << describe_status(status)
                                               << "\n" << demo_stderr();
            gone = Clock::now();
            ends.close_reader();
        }
        int status = 0;
        const bool ended = child.wait(EXIT_TIMEOUT, &status);
        const Clock::duration took = Clock::now() - gone;
        ASSERT_TRUE(ended) << "still drawing " << EXIT_TIMEOUT.count() << " ms after its output went; killed";
        EXPECT_LE(took, TEXT_LOSS_BOUND) << "ended "
                                         << std::chrono::duration_cast<milliseconds>(took).count()
                                         << " ms after its output went";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
        EXPECT_EQ(demo_stderr(), TEXT_DISPLAY_LINE);
        EXPECT_FALSE(fs::exists(dir_ + "/fps.txt")) << "a run that lost its display wrote fps.txt";
    }
}

// ---- check: what stands at fps.txt ----------------------------------------

// What a run finds at fps.txt in its working directory.
enum Standing {
    NOTHING,
    EARLIER_REPORT,    // a regular file of the user's
    READ_ONLY_REPORT,  // a regular file the user may not write
    LINK_TO_FILE,      // a symlink to a file outside the working directory
    DANGLING_LINK,     // a symlink to a name outside that does not exist
    FIFO_UNREAD,       // a FIFO nobody has open
    FIFO_READ,         // a FIFO the test holds open for reading
    DEVICE,            // a character device (the null device's numbers)
    DIRECTORY,
};

// How a failure names each of them.
const char* const STANDING_NAMES[] = {
    "nothing there", "an earlier report", "a read-only earlier report", "a link to a file outside",
    "a dangling link", "a FIFO nobody reads", "a FIFO being read", "a device", "a directory"};
static_assert(std::size(STANDING_NAMES) == DIRECTORY + 1);

// What else may keep a report from being written, and what is tried at
// fps.txt with it.
struct Obstacle {
    const char* name;
    bool folder_read_only;  // the working directory refuses new files
    bool no_file_size;      // a file-size limit of 0 bytes
    std::vector<Standing> standings;
};

const Obstacle OBSTACLES[] = {
    {"", false, false,
     {NOTHING, EARLIER_REPORT, READ_ONLY_REPORT, LINK_TO_FILE, DANGLING_LINK, FIFO_UNREAD, FIFO_READ, DEVICE,
      DIRECTORY}},
    {" in a folder without write permission", true, false, {NOTHING, EARLIER_REPORT}},
    {" under a file-size limit of 0", false, true, {NOTHING, EARLIER_REPORT}},
};

struct ReportCase {
    std::string name;
    Standing standing;
    bool folder_read_only;
    bool no_file_size;
    bool new_report;  // a fresh report stands at fps.txt afterwards
};

// Only a regular file the user may write, or nothing, is ever replaced, and
// only after the whole report is written; anything else is a report that
// cannot be opened. Every run ends normally and silently either way.
std::vector<ReportCase> report_cases() {
    std::vector<ReportCase> cases;
    for (const Obstacle& o : OBSTACLES) {
        const bool writable = !o.folder_read_only && !o.no_file_size;
        for (const Standing s : o.standings)
            cases.push_back({std::string(STANDING_NAMES[s]) + o.name, s, o.folder_read_only, o.no_file_size,
                             writable && (s == NOTHING || s == EARLIER_REPORT)});
    }
    return cases;
}

const char EARLIER_TEXT[] = "fps    : 61\nruntime: 9\n";
const char OUTSIDE_TEXT[] = "a file of the user's outside the working directory\n";

// The run's user: the test's own, or, for a test run by root (which may
// write anything), nobody, so that a read-only file means what it says.
uid_t child_user() { return geteuid() == 0 ? 65534 : 0; }

// The demo catches SIGINT and SIGTERM from the start of SDL's
// initialisation and turns them into a quit request; /proc shows when it
// does.
bool catches_signal(pid_t pid, int signal_number) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return (caught >> (signal_number - 1)) & 1u;
    }
    return false;
}

// One demo on one runtime, run once per case of the table, each time in a
// fresh working directory beside a folder standing for the rest of the
// user's files.
class ReportFile : public DemoRun {
protected:
    void SetUp() override {
        DemoRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        work_ = dir_ + "/work";
        report_ = work_ + "/fps.txt";
        target_ = dir_ + "/outside/target";
        ASSERT_EQ(mkdir((dir_ + "/outside").c_str(), 0755), 0);
        // The outside folder is the run's user's too, so that a followed
        // link could create or change a file there.
        if (user_ != 0) {
            ASSERT_EQ(chown(dir_.c_str(), user_, user_), 0);
            ASSERT_EQ(chown((dir_ + "/outside").c_str(), user_, user_), 0);
        }
    }

    // Makes a fresh working directory with the case's thing at fps.txt.
    // False if this machine cannot make it (a device node needs privileges).
    bool plant(const ReportCase& c) {
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::remove(target_, ec);
        EXPECT_EQ(mkdir(work_.c_str(), 0755), 0);
        give_to_user(work_);
        const char* report = report_.c_str();
        switch (c.standing) {
        case NOTHING: break;
        case EARLIER_REPORT:
        case READ_ONLY_REPORT:
            std::ofstream(report_) << EARLIER_TEXT;
            EXPECT_EQ(chmod(report, c.standing == READ_ONLY_REPORT ? 0444 : 0644), 0);
            give_to_user(report_);
            break;
        case LINK_TO_FILE:
            std::ofstream(target_) << OUTSIDE_TEXT;
            EXPECT_EQ(chmod(target_.c_str(), 0666), 0);
            EXPECT_EQ(symlink(target_.c_str(), report), 0);
            break;
        case DANGLING_LINK: EXPECT_EQ(symlink(target_.c_str(), report), 0); break;
        case FIFO_UNREAD:
        case FIFO_READ:
            EXPECT_EQ(mkfifo(report, 0666), 0);
            EXPECT_EQ(chmod(report, 0666), 0);
            if (c.standing == FIFO_READ) {
                reader_ = open(report, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                EXPECT_GE(reader_, 0);
            }
            break;
        case DEVICE:
            if (mknod(report, S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
            break;
        case DIRECTORY: EXPECT_EQ(mkdir(report, 0777), 0); break;
        }
        if (c.folder_read_only) {
            EXPECT_EQ(chmod(work_.c_str(), 0555), 0);
        }
        return true;
    }

    // Runs the demo under the dummy driver until SDL has started, then asks
    // it to quit with SIGTERM. False if it did not end in time (killed).
    bool run_until_sigterm(const ReportCase& c, int* status) {
        ChildLaunch launch;
        launch.env = driver_environment("dummy");
        launch.cwd = work_;
        launch.user = user_;
        if (c.no_file_size) launch.file_size_limit = 0;
        ChildGuard child;
        child.pid = start_demo(launch);
        if (child.pid <= 0) {
            ADD_FAILURE() << "cannot start " << demo().path;
            return false;
        }
        const Clock::time_point started = Clock::now();
        while (!catches_signal(child.pid, SIGTERM)) {
            if (child.ended(status)) {
                ADD_FAILURE() << "ended before SDL started: " << describe_status(*status) << "\n"
                              << demo_stderr();
                return false;
            }
            if (Clock::now() - started >= START_TIMEOUT) {
                ADD_FAILURE() << "SDL did not start within " << START_TIMEOUT.count() << " ms; killed";
                return false;
            }
            std::this_thread::sleep_for(POLL_STEP);
        }
        kill(child.pid, SIGTERM);
        if (child.wait(EXIT_TIMEOUT, status)) return true;
        ADD_FAILURE() << "still running " << EXIT_TIMEOUT.count() << " ms after SIGTERM; killed";
        return false;
    }

    // What the test read from the FIFO it held open, which is then closed.
    std::string drain_fifo() {
        std::string text;
        if (reader_ < 0) return text;
        char buffer[256];
        ssize_t n;
        while ((n = read(reader_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
        close(reader_);
        reader_ = -1;
        return text;
    }

    void give_to_user(const std::string& path) {
        if (user_ != 0) {
            EXPECT_EQ(chown(path.c_str(), user_, user_), 0);
        }
    }

    const uid_t user_ = child_user();
    std::string work_, report_, target_;
    int reader_ = -1;
};

TEST_P(ReportFile, ReplacesOnlyARegularFileAndEndsNormally) {
    const mode_t mask = umask(0);
    umask(mask);
    for (const ReportCase& c : report_cases()) {
        SCOPED_TRACE(c.name);
        if (!plant(c)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be made on this machine\n";
            continue;
        }
        ASSERT_FALSE(HasFailure()) << "could not prepare the case";
        struct stat before {};
        lstat(report_.c_str(), &before);

        int status = 0;
        const bool ended = run_until_sigterm(c, &status);
        const std::string from_fifo = drain_fifo();
        chmod(work_.c_str(), 0755);
        if (!ended) continue;

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
        EXPECT_EQ(demo_stderr(), "");
        for (const fs::directory_entry& e : fs::directory_iterator(work_))
            EXPECT_EQ(e.path().filename(), "fps.txt") << "left behind in the working directory";
        EXPECT_EQ(fs::exists(target_), c.standing == LINK_TO_FILE) << "created the link's target";

        struct stat after {};
        const bool present = lstat(report_.c_str(), &after) == 0;
        if (c.new_report) {
            ASSERT_TRUE(present && S_ISREG(after.st_mode)) << "no report";
            EXPECT_TRUE(std::regex_match(read_file(report_), REPORT_LINES)) << read_file(report_);
            EXPECT_EQ(after.st_mode & 07777, 0666 & ~mask) << "not the mode of a new file";
            continue;
        }
        if (c.standing == NOTHING) {
            EXPECT_FALSE(present) << "wrote a report";
            continue;
        }
        // Whatever stood there is as it was: the same kind of thing, the
        // same inode and mode, the same contents.
        ASSERT_TRUE(present) << "removed what stood at fps.txt";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        std::error_code ec;
        switch (c.standing) {
        case EARLIER_REPORT:
        case READ_ONLY_REPORT: EXPECT_EQ(read_file(report_), EARLIER_TEXT); break;
        case LINK_TO_FILE:
            EXPECT_EQ(fs::read_symlink(report_, ec), target_);
            EXPECT_EQ(read_file(target_), OUTSIDE_TEXT) << "wrote through the link";
            break;
        case DANGLING_LINK: EXPECT_EQ(fs::read_symlink(report_, ec), target_); break;
        case FIFO_READ: EXPECT_EQ(from_fifo, "") << "wrote into the FIFO"; break;
        case DIRECTORY: EXPECT_TRUE(fs::is_empty(report_, ec)); break;
        case NOTHING:
        case FIFO_UNREAD:
        case DEVICE: break;
        }
    }
}

// ---- check: a signal while the report is being put in place ---------------

const char* const STRACE = LUMIDRIFT_STRACE;

// A demo that a signal ends while it writes its report leaves either its
// earlier report or the whole new one at fps.txt, and never the report's
// temporary file. strace's fault injection sends the signal at the demo's
// own checks of fps.txt (the access calls on that name): the first is made
// before the temporary file exists, the second after it is closed and just
// before its rename. The code is the shell's, the same for every demo and
// runtime, so one demo on one runtime shows it.
class ReportSignal : public DemoRun {
protected:
    // Waits up to the timeout for the child to end; false if it still runs.
    static bool wait_for_end(ChildGuard& child, milliseconds timeout, int* status) {
        const Clock::time_point deadline = Clock::now() + timeout;
        while (!child.ended(status)) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(POLL_STEP);
        }
        return true;
    }
};

TEST_P(ReportSignal, LeavesTheEarlierOrTheNewReportAndNoTemporaryFile) {
    if (!executable(STRACE)) GTEST_SKIP() << "strace is not installed";
    struct Case {
        int signal_number;
        int access_call;  // which access call on fps.txt the signal comes at
        bool new_report;
    };
    const Case cases[] = {{SIGHUP, 1, false}, {SIGHUP, 2, true}, {SIGQUIT, 2, true},
                          {SIGUSR1, 1, false}, {SIGUSR1, 2, true}, {SIGUSR2, 2, true}};
    const std::string work = dir_ + "/work", report = work + "/fps.txt";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal_number) << " at access call "
                                        << c.access_call);
        for (const fs::directory_entry& e : fs::directory_iterator(work)) fs::remove(e.path());
        std::ofstream(report) << EARLIER_TEXT;  // a regular file, so both checks call access
        const std::string inject = "inject=access:signal=" + std::to_string(c.signal_number) +
                                   ":when=" + std::to_string(c.access_call);
        ChildLaunch launch{.argv = {STRACE, "-f", "-qq", "-o", "/dev/null", "-P", "fps.txt",
                                    "-e", "trace=access", "-e", inject, demo().path},
                           .env = driver_environment("dummy"),
                           .cwd = work,
                           .err_fd = open_for_child(stderr_path())};
        ChildGuard tracer;
        tracer.pid = spawn_child(launch);
        if (launch.err_fd >= 0) close(launch.err_fd);
        ASSERT_GT(tracer.pid, 0);

        // The demo is strace's child; once it catches SIGTERM, SIGTERM ends
        // its run and it writes the report.
        pid_t demo_pid = 0;
        const Clock::time_point started = Clock::now();
        int status = 0;
        while (demo_pid <= 0 || !catches_signal(demo_pid, SIGTERM)) {
            ASSERT_FALSE(tracer.ended(&status)) << "ended early: " << describe_status(status);
            ASSERT_LT(Clock::now() - started, START_TIMEOUT) << "SDL did not start";
            demo_pid = only_child(tracer.pid);
            std::this_thread::sleep_for(POLL_STEP);
        }
        // SIGTERM is sent again until the demo ends, should one be lost. A
        // demo that took the first one has ended (by the injected signal)
        // long before the next.
        bool ended = false;
        for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
            kill(demo_pid, SIGTERM);
            ended = wait_for_end(tracer, EXIT_TIMEOUT / 5, &status);
        }
        if (!ended) kill(demo_pid, SIGKILL);  // strace, killed, would leave it running
        ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count() << " ms after SIGTERM; killed";
        // strace ends as its demo did.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << describe_status(status);
        for (const fs::directory_entry& e : fs::directory_iterator(work))
            EXPECT_EQ(e.path().filename(), "fps.txt") << "left behind";
        const std::string text = read_file(report);
        if (c.new_report) {
            EXPECT_TRUE(std::regex_match(text, REPORT_LINES)) << text;
        } else {
            EXPECT_EQ(text, EARLIER_TEXT);
        }
    }
}

// ---- an X server ----------------------------------------------------------

bool x_tools_present() { return executable(XVFB) && executable(XDOTOOL) && executable(XWD); }

std::vector<std::string> x_environment(const std::string& display) {
    std::vector<std::string> env = clean_environment();
    set_variable(env, "DISPLAY", display);
    return env;
}

// A demo's environment on an X display. A sanitized demo on X11 exits with
// LeakSanitizer's report of what libX11 and SDL 2's D-Bus use never free;
// leaks stay checked in the display-less runs.
std::vector<std::string> x_demo_environment(const Runtime& runtime, const std::string& display) {
    std::vector<std::string> env = demo_environment(runtime);
    set_variable(env, "DISPLAY", display);
    if (SANITIZED_DEMOS) {
        const std::string asan = inherited("ASAN_OPTIONS");
        set_variable(env, "ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "detect_leaks=0");
    }
    return env;
}

// Runs one X client (xdotool, xwd) on the display to its end.
ChildResult x_tool(const std::string& display, std::vector<std::string> argv) {
    return run_child({.argv = std::move(argv), .env = x_environment(display)}, TOOL_TIMEOUT);
}

ChildResult xdotool_on(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), XDOTOOL);
    return x_tool(display, std::move(args));
}

// The names of all mapped windows, for a failure message.
std::string visible_window_names(const std::string& display) {
    std::istringstream ids(xdotool_on(display, {"search", "--onlyvisible", "--name", ""}).out);
    std::string id, names;
    while (std::getline(ids, id)) {
        std::string name = xdotool_on(display, {"getwindowname", id}).out;
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names += "\"" + name + "\" ";
    }
    return names.empty() ? "none" : names;
}

// A regular expression matching exactly the given text.
std::string exactly(const std::string& text) {
    static const std::regex SPECIAL(R"([.^$|()\[\]{}*+?\\])");
    return "^" + std::regex_replace(text, SPECIAL, R"(\$&)") + "$";
}

// A server of one try alone, stopped by its pid however the try ends.
struct ServerGuard {
    XServer server;
    ~ServerGuard() { stop_xvfb(&server); }
};

// One demo on one runtime on an X display.
class OnX : public DemoRun {
protected:
    void SetUp() override {
        DemoRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!x_tools_present())
            GTEST_SKIP() << "needs Xvfb, xdotool and xwd (found: " << XVFB << ", " << XDOTOOL << ", "
                         << XWD << ")";
    }

    // Starts the demo on the display and waits for its window to be mapped,
    // giving the window's id; started_ is when the demo was started. With
    // move_pointer the pointer goes back and forth all the while, so that
    // motion and crossing events arrive just as the display opens. The demo
    // connects through another display leading to this one if one is named.
    void start_on(const std::string& display, bool move_pointer, ChildGuard* child, std::string* window,
                  const std::string& through = "") {
        started_ = Clock::now();
        child->pid = start_demo({.env = x_demo_environment(runtime(), through.empty() ? display : through)});
        ASSERT_GT(child->pid, 0);
        int status = 0;
        for (int i = 0; window->empty(); ++i) {
            ASSERT_FALSE(child->ended(&status))
                << "ended before its window appeared: " << describe_status(status) << "\n"
                << demo_stderr();
            ASSERT_TRUE(Clock::now() - started_ < START_TIMEOUT)
                << "no mapped window named \"" << demo().caption << "\" within " << START_TIMEOUT.count()
                << " ms; visible windows: " << visible_window_names(display) << "; killed";
            if (move_pointer)
                xdotool_on(display, {"mousemove", i % 2 ? "700" : "100", i % 2 ? "500" : "100"});
            const ChildResult found =
                xdotool_on(display, {"search", "--onlyvisible", "--name", exactly(demo().caption)});
            if (found.exit_code() == 0) *window = found.out.substr(0, found.out.find('\n'));
            if (window->empty()) std::this_thread::sleep_for(POLL_STEP);
        }
    }

    Clock::time_point started_;
};

// ---- check: a real X display -----------------------------------------------

// One Xvfb serves every case of this suite in one test program run; under
// CTest each case is its own run and so has its own server.
class XvfbDisplay : public OnX {
public:
    static void SetUpTestSuite() {
        server_error_.clear();
        if (!x_tools_present()) return;
        server_dir_ = make_temp_dir();
        if (server_dir_.empty()) {
            server_error_ = "cannot prepare for Xvfb";
            return;
        }
        start_xvfb(server_dir_, &server_, &server_error_);
        display_ = server_.display;
    }

    static void TearDownTestSuite() {
        stop_xvfb(&server_);
        display_.clear();
        if (!server_dir_.empty()) {
            std::error_code ec;
            fs::remove_all(server_dir_, ec);
            server_dir_.clear();
        }
    }

protected:
    void SetUp() override {
        OnX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(server_error_.empty()) << server_error_;
        ASSERT_FALSE(display_.empty());
    }

    ChildResult xdotool(std::vector<std::string> args) const { return xdotool_on(display_, std::move(args)); }

    // Grabs the whole screen through xwd and parses it.
    void take_screenshot(Screenshot* shot) const {
        const std::string path = dir_ + "/screen.xwd";
        const ChildResult r = x_tool(display_, {XWD, "-root", "-silent", "-out", path});
        ASSERT_EQ(r.exit_code(), 0) << "xwd failed: " << describe_status(r.status);
        std::string error;
        ASSERT_TRUE(parse_xwd(read_file(path), shot, &error)) << "screen.xwd: " << error;
    }

    static std::string display_;

private:
    static XServer server_;
    static std::string server_dir_;
    static std::string server_error_;
};

std::string XvfbDisplay::display_;
XServer XvfbDisplay::server_;
std::string XvfbDisplay::server_dir_;
std::string XvfbDisplay::server_error_;

TEST_P(XvfbDisplay, ShowsGreyStarsIgnoresMouseAndEndsOnKey) {
    // Mouse motion and crossing events while the display opens never end a run.
    ChildGuard child;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(start_on(display_, true, &child, &window));
    const ChildResult name = xdotool({"getwindowname", window});
    ASSERT_EQ(name.exit_code(), 0);
    EXPECT_EQ(name.out, std::string(demo().caption) + "\n");
    expect_runtime_loaded(child.pid, runtime());

    // The demo's desktop entry names the window's class, instance and class
    // alike, by which a taskbar pairs the window with the entry's icon.
    const std::string entry = read_file(std::string(DESKTOP_ENTRIES) + demo().name + ".desktop.in");
    std::smatch wm_class;
    ASSERT_TRUE(std::regex_search(entry, wm_class, std::regex("\nStartupWMClass=([^\n]*)\n")))
        << "the desktop entry names no StartupWMClass";
    if (executable(XPROP)) {
        const ChildResult found = x_tool(display_, {XPROP, "-id", window, "WM_CLASS"});
        EXPECT_EQ(found.out, "WM_CLASS(STRING) = \"" + wm_class[1].str() + "\", \"" + wm_class[1].str() + "\"\n");
    } else {
        std::cout << "[ SKIPPED  ] the window's class: xprop (x11-utils) is not installed\n";
    }

    // Nor do mouse motion and clicks over the window.
    const char* const POINTS[][2] = {{"400", "300"}, {"10", "10"}, {"790", "590"}, {"400", "300"}};
    for (const auto& xy : POINTS) {
        ASSERT_EQ(xdotool({"mousemove", xy[0], xy[1]}).exit_code(), 0);
        ASSERT_EQ(xdotool({"click", "1"}).exit_code(), 0);
    }
    ASSERT_EQ(xdotool({"click", "3"}).exit_code(), 0);
    int status = 0;
    const Clock::time_point clicked = Clock::now();
    while (Clock::now() - clicked < STILL_RUNNING_FOR) {
        ASSERT_FALSE(child.ended(&status))
            << "mouse input ended the run: " << describe_status(status) << "\n" << demo_stderr();
        std::this_thread::sleep_for(POLL_STEP);
    }

    // The running demo shows grey crosses on black and nothing else. A grab
    // that catches no star yet (a frame not yet presented) is taken again.
    Screenshot shot;
    size_t lit = 0;
    const Clock::time_point shots_from = Clock::now();
    do {
        ASSERT_NO_FATAL_FAILURE(take_screenshot(&shot));
        lit = 0;
        for (size_t i = 0; i < shot.rgb.size(); ++i) {
            const uint32_t p = shot.rgb[i];
            if (p == 0) continue;
            ++lit;
            const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ASSERT_TRUE(r == g && g == b) << "pixel (" << i % shot.width << ", " << i / shot.width
                                          << ") is not grey: R " << r << " G " << g << " B " << b;
        }
    } while (lit == 0 && Clock::now() - shots_from < START_TIMEOUT);
    EXPECT_EQ(shot.width, 800u);
    EXPECT_EQ(shot.height, 600u);
    EXPECT_GT(lit, 0u) << "the screen stayed black";

    // A key press ends the run normally; the press alone, not its release.
    ASSERT_EQ(xdotool({"keydown", "space"}).exit_code(), 0);
    const bool ended = child.wait(EXIT_TIMEOUT, &status);
    xdotool({"keyup", "space"});
    const Clock::duration wall = Clock::now() - started_;
    ASSERT_TRUE(ended) << "a key press did not end the run within " << EXIT_TIMEOUT.count()
                       << " ms; killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
    EXPECT_EQ(demo_stderr(), "");
    expect_report(dir_, wall);
}

// ---- check: the display goes away during a run -----------------------------

// How the display is taken from a running demo.
enum DisplayLoss {
    SERVER_ENDS,       // the X server ends (SIGTERM to Xvfb)
    WINDOW_KILLED,     // another client kills the demo's window, and so its connection
    WINDOW_DESTROYED,  // another client destroys the demo's window; the connection stays
};

// A destroyed window ends the demo this soon, with this line alone.
constexpr milliseconds WINDOW_LOSS_BOUND{1000};
const char WINDOW_LINE[] = ".oO ( Oops: the demo's window was destroyed )\n";

// Where the demo finds its connection gone depends on timing: a write or a
// read, in its own thread or in one of the graphics driver's, in the middle
// of drawing or of presenting a frame. So each case is tried several times,
// each time on a fresh server and a little later after the window appears.
constexpr int DISPLAY_LOSS_TRIES = 5;
constexpr milliseconds DISPLAY_LOSS_STAGGER{80};

class DisplayGone : public OnX {
protected:
    void expect_ends_after(DisplayLoss loss) {
        for (int attempt = 1; attempt <= DISPLAY_LOSS_TRIES; ++attempt) {
            SCOPED_TRACE(testing::Message() << "try " << attempt << " of " << DISPLAY_LOSS_TRIES);
            ASSERT_NO_FATAL_FAILURE(try_once(loss, DISPLAY_LOSS_STAGGER * (attempt - 1)));
        }
    }

private:
    void try_once(DisplayLoss loss, milliseconds after_mapping) {
        ServerGuard x;
        std::string error;
        ASSERT_TRUE(start_xvfb(dir_, &x.server, &error)) << error;
        const std::string display = x.server.display;
        std::error_code ec;
        fs::remove(dir_ + "/fps.txt", ec);

        ChildGuard child;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(start_on(display, false, &child, &window));
        std::this_thread::sleep_for(after_mapping);

        switch (loss) {
        case SERVER_ENDS: stop_xvfb(&x.server); break;
        case WINDOW_KILLED: ASSERT_EQ(xdotool_on(display, {"windowkill", window}).exit_code(), 0); break;
        case WINDOW_DESTROYED: ASSERT_EQ(xdotool_on(display, {"windowclose", window}).exit_code(), 0); break;
        }
        const Clock::time_point taken = Clock::now();
        int status = 0;
        const bool ended = child.wait(EXIT_TIMEOUT, &status);
        const Clock::duration took = Clock::now() - taken;
        ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count()
                           << " ms after its display went away; killed\n"
                           << demo_stderr();
        if (loss == WINDOW_DESTROYED) {
            // Its own line alone, no text of Xlib's, and at once.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
            EXPECT_EQ(demo_stderr(), WINDOW_LINE);
            EXPECT_LE(took, WINDOW_LOSS_BOUND)
                << "ended " << std::chrono::duration_cast<milliseconds>(took).count()
                << " ms after its window was destroyed";
        }

        // A failure of its own: a status that says so, not a signal (and
        // so no core dump), and at least one whole line saying why.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << describe_status(status);
        const std::string err = demo_stderr();
        static const std::regex LINES("([^\n]+\n)+");
        EXPECT_TRUE(std::regex_match(err, LINES)) << "stderr is not one or more lines:\n" << err;
        EXPECT_FALSE(fs::exists(dir_ + "/fps.txt")) << "a run that lost its display wrote fps.txt";
    }
};

TEST_P(DisplayGone, EndsWithAnErrorWhenTheServerEnds) { expect_ends_after(SERVER_ENDS); }

TEST_P(DisplayGone, EndsWithAnErrorWhenItsWindowIsKilled) { expect_ends_after(WINDOW_KILLED); }

TEST_P(DisplayGone, EndsWithItsOwnLineWhenItsWindowIsDestroyed) { expect_ends_after(WINDOW_DESTROYED); }

// ---- check: a display that stops answering ----------------------------------

// When, if ever, the display stops answering the demo.
enum Silence {
    ANSWERING,           // never
    FROZEN_AT_START,     // the X server is stopped (SIGSTOP) before the demo starts
    SILENT_TCP,          // a TCP display that takes the connection and never answers
    FROZEN_MID_RUN,      // the X server is stopped while the demo draws
    FROZEN_IN_SHUTDOWN,  // the display stops answering once the run's report is in place
};

// How a run is asked to end: a signal, or 0 for a key press.
const int QUIT_SIGNALS[] = {SIGTERM, SIGINT};
constexpr int KEY_PRESS = 0;

std::string trigger_name(int trigger) {
    return trigger == SIGTERM ? "SIGTERM" : trigger == SIGINT ? "SIGINT" : "a key press";
}

// After SIGINT or SIGTERM a run ends this soon, whatever the display does:
// normally if it can, otherwise with this line.
constexpr milliseconds SIGNAL_BOUND{2000};
std::string signal_line(int signal_number) {
    return ".oO ( Oops: the run could not end normally within 1 second of " + trigger_name(signal_number) +
           " )\n";
}

// SDL's shutdown has this long; after a key press, a run whose display stops
// answering then ends within it and a margin for the rest, with this line.
constexpr milliseconds QUIT_LIMIT{2000};
constexpr milliseconds QUIT_BOUND = QUIT_LIMIT + milliseconds(1000);
const char QUIT_LINE[] = ".oO ( Oops: SDL did not shut down within 2 seconds )\n";

// How long a run draws before its server is stopped, and how long it is then
// given to get stuck on it (a frame is 16 ms).
constexpr milliseconds DRAWS_FOR{300};
constexpr milliseconds SETTLES_FOR{200};

// What is checked here is the desktop platform's, the same in every demo;
// each case starts a fresh server (or a silent display) for each way of
// ending the run, for one demo on each runtime.
class QuitSignals : public OnX {
protected:
    // Each signal in turn, and then the extra triggers given.
    void expect_ends_on(Silence silence, std::vector<int> extra_triggers = {}) {
        std::vector<int> triggers(std::begin(QUIT_SIGNALS), std::end(QUIT_SIGNALS));
        triggers.insert(triggers.end(), extra_triggers.begin(), extra_triggers.end());
        for (const int trigger : triggers) {
            SCOPED_TRACE("ended by " + trigger_name(trigger));
            ASSERT_NO_FATAL_FAILURE(run_once(silence, trigger));
        }
    }

private:
    // Waits until the demo has taken SIGINT and SIGTERM over, as it does
    // before SDL opens the display.
    void wait_until_taking_signals(ChildGuard* child) {
        const Clock::time_point from = Clock::now();
        int status = 0;
        while (!catches_signal(child->pid, SIGINT) || !catches_signal(child->pid, SIGTERM)) {
            ASSERT_FALSE(child->ended(&status)) << "ended early: " << describe_status(status) << "\n"
                                                << demo_stderr();
            ASSERT_LT(Clock::now() - from, START_TIMEOUT)
                << "did not take SIGINT and SIGTERM within " << START_TIMEOUT.count() << " ms; killed";
            std::this_thread::sleep_for(milliseconds(5));
        }
    }

    void run_once(Silence silence, int trigger) {
        std::error_code ec;
        fs::remove(dir_ + "/fps.txt", ec);
        ServerGuard x;
        SilentDisplay silent;
        FreezingRelay relay;
        std::string error;
        if (silence == SILENT_TCP) {
            ASSERT_TRUE(silent.open(&error)) << error;
        } else {
            ASSERT_TRUE(start_xvfb(dir_, &x.server, &error)) << error;
        }
        const std::string display = x.server.display;

        ChildGuard child;
        std::string window;
        switch (silence) {
        case FROZEN_AT_START:
        case SILENT_TCP:
            if (silence == FROZEN_AT_START) {
                ASSERT_TRUE(stop_process(x.server.pid, START_TIMEOUT));
            }
            started_ = Clock::now();
            child.pid = start_demo(
                {.env = x_demo_environment(runtime(), silence == SILENT_TCP ? silent.display : display)});
            ASSERT_GT(child.pid, 0);
            ASSERT_NO_FATAL_FAILURE(wait_until_taking_signals(&child));
            std::this_thread::sleep_for(SETTLES_FOR);
            break;
        case ANSWERING:
        case FROZEN_MID_RUN:
            ASSERT_NO_FATAL_FAILURE(start_on(display, false, &child, &window));
            std::this_thread::sleep_for(DRAWS_FOR);
            if (silence == FROZEN_MID_RUN) {
                ASSERT_TRUE(stop_process(x.server.pid, START_TIMEOUT));
                std::this_thread::sleep_for(SETTLES_FOR);
            }
            break;
        case FROZEN_IN_SHUTDOWN:
            ASSERT_TRUE(relay.start(display, dir_, "fps.txt", &error)) << error;
            ASSERT_NO_FATAL_FAILURE(start_on(display, false, &child, &window, relay.display()));
            std::this_thread::sleep_for(DRAWS_FOR);
            break;
        }
        int status = 0;
        ASSERT_FALSE(child.ended(&status)) << "ended before it was asked to: " << describe_status(status)
                                           << "\n" << demo_stderr();

        const Clock::time_point asked = Clock::now();
        if (trigger == KEY_PRESS) {
            ASSERT_EQ(xdotool_on(display, {"key", "space"}).exit_code(), 0);
        } else {
            ASSERT_EQ(kill(child.pid, trigger), 0);
        }
        const bool ended = child.wait(EXIT_TIMEOUT, &status);
        const Clock::duration took = Clock::now() - asked;
        ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count() << " ms after " << trigger_name(trigger)
                           << "; killed\n" << demo_stderr();

        const long took_ms = std::chrono::duration_cast<milliseconds>(took).count();
        EXPECT_LE(took, trigger == KEY_PRESS ? QUIT_BOUND : SIGNAL_BOUND) << "ended after " << took_ms << " ms";
        const bool report = fs::exists(dir_ + "/fps.txt");
        if (silence == ANSWERING) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
            EXPECT_EQ(demo_stderr(), "");
            EXPECT_TRUE(report) << "no report after a normal end";
            return;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
        EXPECT_EQ(demo_stderr(), trigger == KEY_PRESS ? QUIT_LINE : signal_line(trigger));
        // The report is written before SDL shuts down, and only then.
        EXPECT_EQ(report, silence == FROZEN_IN_SHUTDOWN)
            << (report ? "wrote a report" : "no report") << " after " << took_ms << " ms";
        if (silence == FROZEN_IN_SHUTDOWN) {
            EXPECT_TRUE(relay.frozen()) << "the display answered all along";
        }
    }
};

TEST_P(QuitSignals, EndARunNormallyOnADisplayThatAnswers) { expect_ends_on(ANSWERING); }

// Whatever started the demo may have handed down a mask that blocks them.
TEST_P(QuitSignals, EndARunStartedWithThemBlocked) {
    block_quit_signals_ = true;
    expect_ends_on(ANSWERING);
}

TEST_P(QuitSignals, EndAStartOnAStoppedServer) { expect_ends_on(FROZEN_AT_START); }

TEST_P(QuitSignals, EndAStartOnASilentTcpDisplay) { expect_ends_on(SILENT_TCP); }

TEST_P(QuitSignals, EndARunWhoseServerStops) { expect_ends_on(FROZEN_MID_RUN); }

// A key press ends this run normally, and SDL's shutdown, which then waits
// on the display for good, meets its own limit.
TEST_P(QuitSignals, EndAShutdownWhoseDisplayStopsAnswering) {
    expect_ends_on(FROZEN_IN_SHUTDOWN, {KEY_PRESS});
}

// ---- check: the watchdog's end while the report is being put in place -------

// When the run cannot end normally while its report is being renamed into
// place, the watchdog ends the demo and its report's temporary file goes
// with it, as a signal's end removes it. strace's fault injection holds the
// rename back longer than the watchdog waits; meanwhile the run is past the
// second that SIGTERM gives it, or its X server ends (after a key press
// ended the run).
const char CONNECTION_LOST_LINE[] = ".oO ( Oops: the connection to the X display was lost )\n";
constexpr milliseconds RENAME_DELAY{1500};

class WatchdogEnd : public OnX {
protected:
    void SetUp() override {
        OnX::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!executable(STRACE)) GTEST_SKIP() << "strace is not installed";
        wrapper_ = {STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat,renameat2",
                    "-e", "inject=renameat,renameat2:delay_enter=" +
                              std::to_string(std::chrono::microseconds(RENAME_DELAY).count())};
    }

    // The demo's standard error without strace's own notes of its tracing.
    std::string demo_lines() const {
        std::istringstream all(demo_stderr());
        std::string lines;
        for (std::string line; std::getline(all, line);)
            if (line.rfind(std::string(STRACE) + ":", 0) != 0) lines += line + "\n";
        return lines;
    }

    // Whether the report's temporary file stands in the run's folder.
    bool temporary_report() const {
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind(".fps.txt.", 0) == 0) return true;
        return false;
    }

    void expect_ends_leaving_nothing(bool server_ends) {
        ServerGuard x;
        std::string error;
        ASSERT_TRUE(start_xvfb(dir_, &x.server, &error)) << error;
        ChildGuard tracer;
        std::string window;
        ASSERT_NO_FATAL_FAILURE(start_on(x.server.display, false, &tracer, &window));
        const pid_t demo_pid = only_child(tracer.pid);
        ASSERT_GT(demo_pid, 0) << "strace runs no demo";
        if (server_ends) {
            ASSERT_EQ(xdotool_on(x.server.display, {"key", "space"}).exit_code(), 0);
        } else {
            ASSERT_EQ(kill(demo_pid, SIGTERM), 0);
        }
        const Clock::time_point asked = Clock::now();
        while (!temporary_report()) {
            int status = 0;
            ASSERT_FALSE(tracer.ended(&status)) << "ended before its report was written: "
                                                << describe_status(status) << "\n" << demo_stderr();
            ASSERT_LT(Clock::now() - asked, RENAME_DELAY) << "no report being written";
            std::this_thread::sleep_for(milliseconds(5));
        }
        if (server_ends) stop_xvfb(&x.server);
        int status = 0;
        const bool ended = tracer.wait(EXIT_TIMEOUT, &status);
        if (!ended) kill(demo_pid, SIGKILL);  // strace, killed, would leave it running
        ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count() << " ms later; killed";
        // strace ends as its demo did.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe_status(status);
        EXPECT_EQ(demo_lines(), server_ends ? CONNECTION_LOST_LINE : signal_line(SIGTERM));
        EXPECT_FALSE(temporary_report()) << "left the report's temporary file";
        EXPECT_FALSE(fs::exists(dir_ + "/fps.txt")) << "the report was put in place after all";
    }
};

TEST_P(WatchdogEnd, PastTheTimeOfSigtermRemovesTheReportBeingWritten) { expect_ends_leaving_nothing(false); }

TEST_P(WatchdogEnd, OnAServerThatEndsRemovesTheReportBeingWritten) { expect_ends_leaving_nothing(true); }

// ---- check: a display that never answers, and no signal --------------------

// A start that no answer lets through ends this long after the demo started,
// with this line.
constexpr milliseconds OPEN_LIMIT{60000};
const char OPEN_LINE[] = ".oO ( Oops: the display did not open within 60 seconds )\n";

// Both kinds of display that never answer, on both runtimes, side by side, so
// that the check waits out the limit once: four runs of the first demo, each
// on a server or silent display of its own and in a folder of its own.
TEST(OpeningLimit, EndsAStartThatNeverGetsAnAnswer) {
    if (!executable(XVFB)) GTEST_SKIP() << "needs Xvfb (found: " << XVFB << ")";
    const BuiltDemo demo = built_demos().front();
    struct Run {
        std::string name, dir;
        XServer server;
        SilentDisplay silent;
        ChildGuard child;
        Clock::time_point started;
        bool ended = false;
        int status = 0;
        ~Run() { stop_xvfb(&server); }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const Runtime& runtime : RUNTIMES) {
        if (runtime.kind == RUNTIME_COMPAT && !fs::is_directory(COMPAT_DIR)) continue;
        for (const bool silent_tcp : {false, true}) {
            auto run = std::make_unique<Run>();
            run->name = std::string(runtime.name) + (silent_tcp ? ", a silent TCP display" : ", a stopped server");
            run->dir = make_temp_dir();
            ASSERT_FALSE(run->dir.empty()) << "cannot create a temporary directory";
            std::string error;
            if (silent_tcp) {
                ASSERT_TRUE(run->silent.open(&error)) << error;
            } else {
                ASSERT_TRUE(start_xvfb(run->dir, &run->server, &error)) << error;
                ASSERT_TRUE(stop_process(run->server.pid, START_TIMEOUT)) << "Xvfb did not stop";
            }
            ChildLaunch launch{
                .argv = {demo.path},
                .env = x_demo_environment(runtime, silent_tcp ? run->silent.display : run->server.display),
                .cwd = run->dir};
            launch.err_fd = open_for_child(run->dir + "/stderr.txt");
            run->started = Clock::now();
            run->child.pid = spawn_child(launch);
            if (launch.err_fd >= 0) close(launch.err_fd);
            ASSERT_GT(run->child.pid, 0);
            runs.push_back(std::move(run));
        }
    }

    // Not a moment sooner than the limit, and soon after it.
    const Clock::time_point first = runs.front()->started;
    while (Clock::now() < first + OPEN_LIMIT + EXIT_TIMEOUT) {
        bool all_ended = true;
        for (const auto& run : runs) {
            if (!run->ended && run->child.ended(&run->status)) {
                run->ended = true;
                const Clock::duration took = Clock::now() - run->started;
                EXPECT_GE(took, OPEN_LIMIT - milliseconds(1000))
                    << run->name << ": gave up after "
                    << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
            }
            all_ended = all_ended && run->ended;
        }
        if (all_ended) break;
        std::this_thread::sleep_for(POLL_STEP);
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(run->name);
        EXPECT_TRUE(run->ended) << "still waiting " << (OPEN_LIMIT + EXIT_TIMEOUT).count()
                                << " ms after it started; killed";
        if (!run->ended) continue;
        EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 1) << describe_status(run->status);
        EXPECT_EQ(read_file(run->dir + "/stderr.txt"), OPEN_LINE);
        EXPECT_FALSE(fs::exists(run->dir + "/fps.txt")) << "a start that failed wrote fps.txt";
    }
    if (!HasFailure()) {
        for (const auto& run : runs) {
            std::error_code ec;
            fs::remove_all(run->dir, ec);
        }
    }
}

const auto EVERY_CASE = testing::Combine(testing::ValuesIn(built_demos()), testing::ValuesIn(RUNTIMES));

INSTANTIATE_TEST_SUITE_P(e2e, DummyDriver, EVERY_CASE, case_name);
INSTANTIATE_TEST_SUITE_P(e2e, ReportFile, EVERY_CASE, case_name);
INSTANTIATE_TEST_SUITE_P(e2e, ReportSignal,
                         testing::Combine(testing::ValuesIn(std::vector<BuiltDemo>{built_demos().front()}),
                                          testing::Values(RUNTIMES[0])),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, UnknownDriver, EVERY_CASE, case_name);
// The text-mode driver is the classic library's; SDL 2 has none.
INSTANTIATE_TEST_SUITE_P(e2e, TextDisplay,
                         testing::Combine(testing::ValuesIn(built_demos()), testing::Values(RUNTIMES[0])),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, XvfbDisplay, EVERY_CASE, case_name);
INSTANTIATE_TEST_SUITE_P(e2e, DisplayGone, EVERY_CASE, case_name);
INSTANTIATE_TEST_SUITE_P(e2e, QuitSignals,
                         testing::Combine(testing::Values(built_demos().front()), testing::ValuesIn(RUNTIMES)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, WatchdogEnd,
                         testing::Combine(testing::Values(built_demos().front()), testing::ValuesIn(RUNTIMES)),
                         case_name);

}  // namespace
