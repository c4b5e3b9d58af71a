// End-to-end tests: the built demos, started as a user starts them.
//
// Every case runs one demo binary on one SDL 1.2 runtime (the classic library
// the demos link against, or sdl12-compat chosen through LD_LIBRARY_PATH) in a
// fresh working directory, and judges it only by what a user can see: exit
// status, standard error, fps.txt, the window and its pixels. Children are
// started with fork + execve, an explicit argv and environment, and are always
// reaped within a bounded wait; a hang is killed and reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- the two tables every check runs over ---------------------------------

struct Demo {
    const char* name;
    const char* path;
    const char* caption;
};

const Demo DEMOS[] = {
    {"rotate_demo", LUMIDRIFT_ROTATE_DEMO, "lumidrift rotate"},
    {"space_demo", LUMIDRIFT_SPACE_DEMO, "lumidrift space"},
    {"transform_demo", LUMIDRIFT_TRANSFORM_DEMO, "lumidrift space transformation"},
};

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
constexpr bool SANITIZED_DEMOS = LUMIDRIFT_SANITIZED_DEMOS;

using Case = std::tuple<Demo, Runtime>;

void PrintTo(const Demo& d, std::ostream* os) { *os << d.name; }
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
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name == "DISPLAY" || name == "XAUTHORITY" || name == "WAYLAND_DISPLAY" ||
            name == "LD_LIBRARY_PATH" || name == "LD_PRELOAD" || name.rfind("SDL_", 0) == 0)
            continue;
        env.push_back(var);
    }
    return env;
}

std::vector<std::string> demo_environment(const Runtime& runtime) {
    std::vector<std::string> env = clean_environment();
    if (runtime.kind == RUNTIME_COMPAT) env.push_back(std::string("LD_LIBRARY_PATH=") + COMPAT_DIR);
    return env;
}

// Sets one variable of a child's environment, replacing an inherited value.
void set_variable(std::vector<std::string>* env, const std::string& name, const std::string& value) {
    for (std::string& var : *env) {
        if (var.compare(0, name.size() + 1, name + "=") == 0) {
            var = name + "=" + value;
            return;
        }
    }
    env->push_back(name + "=" + value);
}

std::string inherited(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct ChildLaunch {
    std::vector<std::string> argv;  // argv[0] is an absolute path; no PATH search, no shell
    std::vector<std::string> env;
    std::string cwd;                // empty: the test's own
    int out_fd = -1;                // child's stdout; -1: /dev/null
    int err_fd = -1;                // child's stderr; -1: /dev/null
    int pass_fd = -1;               // one more descriptor the child keeps open
    uid_t uid = 0;                  // 0: the test's own user; else the child's user and group
    bool no_file_size = false;      // true: a file-size limit of 0 bytes
};

// Starts the child and returns its pid, or -1 if fork failed. A child that
// cannot change directory or exec exits with 127.
pid_t spawn(const ChildLaunch& child) {
    std::vector<char*> argv, envp;
    for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : child.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* cwd = child.cwd.empty() ? nullptr : child.cwd.c_str();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    // In the child only async-signal-safe calls until execve.
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(child.out_fd >= 0 ? child.out_fd : null_fd, 1);
    dup2(child.err_fd >= 0 ? child.err_fd : null_fd, 2);
    if (child.pass_fd >= 0) fcntl(child.pass_fd, F_SETFD, 0);
    if (child.uid != 0 && (setgroups(0, nullptr) != 0 || setgid(child.uid) != 0 || setuid(child.uid) != 0))
        _exit(127);
    if (child.no_file_size) {
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_FSIZE, &none) != 0) _exit(127);
    }
    if (cwd && chdir(cwd) != 0) _exit(127);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

std::string describe_status(int status) {
    std::ostringstream s;
    if (WIFEXITED(status))
        s << "exited with status " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "killed by signal " << WTERMSIG(status);
    else
        s << "wait status " << status;
    return s.str();
}

// True, with the wait status, if the child has ended; false if it still runs.
bool reap_if_ended(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

// Waits up to the timeout for the child to end. On a hang the child is killed
// with SIGKILL and reaped, and false is returned.
bool wait_for_exit(pid_t pid, milliseconds timeout, int* status) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (reap_if_ended(pid, status)) return true;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// A started demo. The pid is forgotten as soon as the child is reaped, so
// that nothing is ever sent to a pid the system may have handed on; a child
// that a failed assertion leaves behind is killed and reaped.
struct ChildGuard {
    pid_t pid = -1;
    bool ended(int* status) {
        if (!reap_if_ended(pid, status)) return false;
        pid = -1;
        return true;
    }
    // As wait_for_exit; the child is reaped either way.
    bool wait(milliseconds timeout, int* status) {
        const bool in_time = wait_for_exit(pid, timeout, status);
        pid = -1;
        return in_time;
    }
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct ToolResult {
    bool finished;
    int status;
    std::string out;
};

// Runs a helper program (xdotool, xwd) to completion, collecting its stdout.
ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ToolResult result{false, 0, {}};
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    ChildLaunch child;
    child.argv = argv;
    child.env = env;
    child.out_fd = fds[1];
    const pid_t pid = spawn(child);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    const Clock::time_point deadline = Clock::now() + TOOL_TIMEOUT;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    const auto left = std::max<milliseconds>(
        milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
    result.finished = wait_for_exit(pid, left, &result.status);
    return result;
}

bool succeeded(const ToolResult& r) { return r.finished && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0; }

// ---- files -----------------------------------------------------------------

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumidrift-e2e-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return {};
    return buffer.data();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int open_for_child(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool executable(const char* path) { return path && *path && access(path, X_OK) == 0; }

// ---- what the demos leave behind -------------------------------------------

// Checks fps.txt in the run's directory: two lines of the fixed format, a
// positive rate, a runtime that agrees with the wall time the test measured,
// and a frame count the paced loop could have drawn in that time.
void expect_report(const std::string& dir, Clock::duration wall) {
    const std::string path = dir + "/fps.txt";
    ASSERT_TRUE(fs::exists(path)) << "no fps.txt after a normal run";
    const std::string text = read_file(path);
    static const std::regex REPORT("fps    : (-?[0-9]+)\nruntime: (-?[0-9]+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, REPORT)) << "fps.txt is not the two report lines:\n" << text;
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
    const Demo& demo() const { return std::get<0>(GetParam()); }
    const Runtime& runtime() const { return std::get<1>(GetParam()); }

    void SetUp() override {
        if (runtime().kind == RUNTIME_COMPAT && !fs::is_directory(COMPAT_DIR))
            GTEST_SKIP() << "sdl12-compat folder " << COMPAT_DIR
                         << " does not exist (set LUMIDRIFT_SDL12_COMPAT_DIR)";
        ASSERT_TRUE(executable(demo().path)) << demo().path << " is not an executable";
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

    // Starts the demo in the run's directory, its stderr going to a file there.
    pid_t start_demo(std::vector<std::string> env) {
        ChildLaunch child;
        child.argv = {demo().path};
        child.env = std::move(env);
        child.cwd = dir_;
        child.err_fd = open_for_child(stderr_path());
        const pid_t pid = spawn(child);
        if (child.err_fd >= 0) close(child.err_fd);
        return pid;
    }

    std::string stderr_path() const { return dir_ + "/stderr.txt"; }
    std::string demo_stderr() const { return read_file(stderr_path()); }

    std::string dir_;
};

// ---- check: a display-less run ended by SIGTERM ----------------------------

using DummyDriver = DemoRun;

TEST_P(DummyDriver, RunsUntilSigtermThenReports) {
    std::vector<std::string> env = demo_environment(runtime());
    env.push_back("SDL_VIDEODRIVER=dummy");
    const Clock::time_point started = Clock::now();
    ChildGuard child;
    child.pid = start_demo(env);
    ASSERT_GT(child.pid, 0);

    // SDL turns SIGTERM into a quit request once it is initialised; the demo
    // must keep running until then.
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
    std::vector<std::string> env = demo_environment(runtime());
    env.push_back("SDL_VIDEODRIVER=lumidrift_no_such_driver");
    ChildGuard child;
    child.pid = start_demo(env);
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

struct ReportCase {
    const char* name;
    Standing standing;
    bool folder_read_only;  // the working directory refuses new files
    bool no_file_size;      // a file-size limit of 0 bytes
    bool new_report;        // a fresh report stands at fps.txt afterwards
};

// Only a regular file the user may write, or nothing, is ever replaced, and
// only after the whole report is written; anything else is a report that
// cannot be opened. Every run ends normally and silently either way.
const ReportCase REPORT_CASES[] = {
    {"nothing there", NOTHING, false, false, true},
    {"an earlier report", EARLIER_REPORT, false, false, true},
    {"a read-only earlier report", READ_ONLY_REPORT, false, false, false},
    {"a link to a file outside", LINK_TO_FILE, false, false, false},
    {"a dangling link", DANGLING_LINK, false, false, false},
    {"a FIFO nobody reads", FIFO_UNREAD, false, false, false},
    {"a FIFO being read", FIFO_READ, false, false, false},
    {"a device", DEVICE, false, false, false},
    {"a directory", DIRECTORY, false, false, false},
    {"a folder without write permission", NOTHING, true, false, false},
    {"an earlier report in a folder without write permission", EARLIER_REPORT, true, false, false},
    {"a file-size limit of 0", NOTHING, false, true, false},
    {"a file-size limit of 0 and an earlier report", EARLIER_REPORT, false, true, false},
};

const char EARLIER_TEXT[] = "fps    : 61\nruntime: 9\n";
const char OUTSIDE_TEXT[] = "a file of the user's outside the working directory\n";

// The run's user: the test's own, or, for a test run by root (which may
// write anything), nobody, so that a read-only file means what it says.
uid_t child_user() { return geteuid() == 0 ? 65534 : 0; }

// SDL catches SIGTERM once it is initialised and turns it into a quit
// request; /proc shows when it has.
bool catches_sigterm(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return (caught >> (SIGTERM - 1)) & 1u;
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
        launch.argv = {demo().path};
        launch.env = demo_environment(runtime());
        launch.env.push_back("SDL_VIDEODRIVER=dummy");
        launch.cwd = work_;
        launch.err_fd = open_for_child(stderr_path());
        launch.uid = user_;
        launch.no_file_size = c.no_file_size;
        ChildGuard child;
        child.pid = spawn(launch);
        if (launch.err_fd >= 0) close(launch.err_fd);
        if (child.pid <= 0) {
            ADD_FAILURE() << "cannot start " << demo().path;
            return false;
        }
        const Clock::time_point started = Clock::now();
        while (!catches_sigterm(child.pid)) {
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
    for (const ReportCase& c : REPORT_CASES) {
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
            static const std::regex REPORT("fps    : (-?[0-9]+)\nruntime: (-?[0-9]+)\n");
            EXPECT_TRUE(std::regex_match(read_file(report_), REPORT)) << read_file(report_);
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

// ---- an X server ----------------------------------------------------------

// One Xvfb, started by start_xvfb and stopped by its pid.
struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", as Xvfb reported it
};

bool x_tools_present() { return executable(XVFB) && executable(XDOTOOL) && executable(XWD); }

// Ends the server with SIGTERM, as a session ends, and reaps it; a server
// that has already gone is only reaped.
void stop_xvfb(XServer* server) {
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        int status;
        wait_for_exit(server->pid, EXIT_TIMEOUT, &status);
    }
    server->pid = -1;
    server->display.clear();
}

// Starts Xvfb on a display number of its own choosing, its log in the given
// folder, and waits until it accepts connections. On failure nothing is left
// running and the reason is in *error.
bool start_xvfb(const std::string& log_dir, XServer* server, std::string* error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot prepare for Xvfb";
        return false;
    }
    const std::string log = log_dir + "/xvfb.log";
    ChildLaunch child;
    child.argv = {XVFB, "-displayfd", std::to_string(fds[1]), "-noreset",
                 "-screen", "0", "800x600x24", "-nolisten", "tcp"};
    child.env = clean_environment();
    child.err_fd = open_for_child(log);
    child.pass_fd = fds[1];
    server->pid = spawn(child);
    if (child.err_fd >= 0) close(child.err_fd);
    close(fds[1]);

    // Xvfb writes the display number it chose, then a newline, once it
    // accepts connections.
    std::string number;
    const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(POLL_STEP.count())) <= 0) continue;
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, size_t(n));
    }
    close(fds[0]);
    number = number.substr(0, number.find('\n'));
    if (server->pid <= 0 || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        *error = "Xvfb did not report a display:\n" + read_file(log);
        stop_xvfb(server);
        return false;
    }
    server->display = ":" + number;
    return true;
}

std::vector<std::string> x_environment(const std::string& display) {
    std::vector<std::string> env = clean_environment();
    env.push_back("DISPLAY=" + display);
    return env;
}

// A demo's environment on an X display. A sanitized demo on X11 exits with
// LeakSanitizer's report of what libX11 and SDL 2's D-Bus use never free;
// leaks stay checked in the display-less runs.
std::vector<std::string> x_demo_environment(const Runtime& runtime, const std::string& display) {
    std::vector<std::string> env = demo_environment(runtime);
    env.push_back("DISPLAY=" + display);
    if (SANITIZED_DEMOS) {
        const std::string asan = inherited("ASAN_OPTIONS");
        set_variable(&env, "ASAN_OPTIONS", (asan.empty() ? "" : asan + ":") + "detect_leaks=0");
    }
    return env;
}

ToolResult xdotool_on(const std::string& display, std::vector<std::string> args) {
    args.insert(args.begin(), XDOTOOL);
    return run_tool(args, x_environment(display));
}

// ---- check: a real X display -----------------------------------------------

// One Xvfb serves every case of this suite in one test program run; under
// CTest each case is its own run and so has its own server.
class XvfbDisplay : public DemoRun {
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
        DemoRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!x_tools_present())
            GTEST_SKIP() << "needs Xvfb, xdotool and xwd (found: " << XVFB << ", " << XDOTOOL << ", "
                         << XWD << ")";
        ASSERT_TRUE(server_error_.empty()) << server_error_;
        ASSERT_FALSE(display_.empty());
    }

    std::vector<std::string> x_environment() const { return ::x_environment(display_); }

    ToolResult xdotool(std::vector<std::string> args) const { return xdotool_on(display_, std::move(args)); }

    // The names of all mapped windows, for a failure message.
    std::string visible_window_names() const {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", ""}).out);
        std::string id, names;
        while (std::getline(ids, id)) {
            std::string name = xdotool({"getwindowname", id}).out;
            if (!name.empty() && name.back() == '\n') name.pop_back();
            names += "\"" + name + "\" ";
        }
        return names.empty() ? "none" : names;
    }

    // Grabs the whole screen through xwd and parses it.
    void take_screenshot(Screenshot* shot) const {
        const std::string path = dir_ + "/screen.xwd";
        const ToolResult r = run_tool({XWD, "-root", "-silent", "-out", path}, x_environment());
        ASSERT_TRUE(succeeded(r)) << "xwd failed: " << describe_status(r.status);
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

// A regular expression matching exactly the given text.
std::string exactly(const std::string& text) {
    static const std::regex SPECIAL(R"([.^$|()\[\]{}*+?\\])");
    return "^" + std::regex_replace(text, SPECIAL, R"(\$&)") + "$";
}

TEST_P(XvfbDisplay, ShowsGreyStarsIgnoresMouseAndEndsOnKey) {
    const std::vector<std::string> env = x_demo_environment(runtime(), display_);
    const Clock::time_point started = Clock::now();
    ChildGuard child;
    child.pid = start_demo(env);
    ASSERT_GT(child.pid, 0);

    // Wait for the window with the demo's caption to be mapped, moving the
    // pointer back and forth all the while so that motion and crossing events
    // arrive just as the display opens; none of them may end the run.
    int status = 0;
    std::string window;
    for (int i = 0; window.empty(); ++i) {
        ASSERT_FALSE(child.ended(&status))
            << "ended before its window appeared: " << describe_status(status) << "\n"
            << demo_stderr();
        ASSERT_TRUE(Clock::now() - started < START_TIMEOUT)
            << "no mapped window named \"" << demo().caption << "\" within " << START_TIMEOUT.count()
            << " ms; visible windows: " << visible_window_names() << "; killed";
        xdotool({"mousemove", i % 2 ? "700" : "100", i % 2 ? "500" : "100"});
        const ToolResult found =
            xdotool({"search", "--onlyvisible", "--name", exactly(demo().caption)});
        if (succeeded(found)) window = found.out.substr(0, found.out.find('\n'));
        if (window.empty()) std::this_thread::sleep_for(POLL_STEP);
    }
    const ToolResult name = xdotool({"getwindowname", window});
    ASSERT_TRUE(succeeded(name));
    EXPECT_EQ(name.out, std::string(demo().caption) + "\n");
    expect_runtime_loaded(child.pid, runtime());

    // Mouse motion and clicks over the window never end a run.
    const char* const POINTS[][2] = {{"400", "300"}, {"10", "10"}, {"790", "590"}, {"400", "300"}};
    for (const auto& xy : POINTS) {
        ASSERT_TRUE(succeeded(xdotool({"mousemove", xy[0], xy[1]})));
        ASSERT_TRUE(succeeded(xdotool({"click", "1"})));
    }
    ASSERT_TRUE(succeeded(xdotool({"click", "3"})));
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
    ASSERT_TRUE(succeeded(xdotool({"keydown", "space"})));
    const bool ended = child.wait(EXIT_TIMEOUT, &status);
    xdotool({"keyup", "space"});
    const Clock::duration wall = Clock::now() - started;
    ASSERT_TRUE(ended) << "a key press did not end the run within " << EXIT_TIMEOUT.count()
                       << " ms; killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status);
    EXPECT_EQ(demo_stderr(), "");
    expect_report(dir_, wall);
}

// ---- check: the display goes away during a run -----------------------------

// How the display is taken from a running demo.
enum DisplayLoss {
    SERVER_ENDS,    // the X server ends (SIGTERM to Xvfb)
    WINDOW_KILLED,  // another client kills the demo's window, and so its connection
};

// Where the demo finds its connection gone depends on timing: a write or a
// read, in its own thread or in one of the graphics driver's, in the middle
// of drawing or of presenting a frame. So each case is tried several times,
// each time on a fresh server and a little later after the window appears.
constexpr int DISPLAY_LOSS_TRIES = 5;
constexpr milliseconds DISPLAY_LOSS_STAGGER{80};

class DisplayGone : public DemoRun {
protected:
    void SetUp() override {
        DemoRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!x_tools_present())
            GTEST_SKIP() << "needs Xvfb, xdotool and xwd (found: " << XVFB << ", " << XDOTOOL << ", "
                         << XWD << ")";
    }

    void expect_ends_after(DisplayLoss loss) {
        for (int attempt = 1; attempt <= DISPLAY_LOSS_TRIES; ++attempt) {
            SCOPED_TRACE(testing::Message() << "try " << attempt << " of " << DISPLAY_LOSS_TRIES);
            ASSERT_NO_FATAL_FAILURE(try_once(loss, DISPLAY_LOSS_STAGGER * (attempt - 1)));
        }
    }

private:
    // A server of this try alone, stopped by its pid however the try ends.
    struct ServerGuard {
        XServer server;
        ~ServerGuard() { stop_xvfb(&server); }
    };

    void try_once(DisplayLoss loss, milliseconds after_mapping) {
        ServerGuard x;
        std::string error;
        ASSERT_TRUE(start_xvfb(dir_, &x.server, &error)) << error;
        const std::string display = x.server.display;
        std::error_code ec;
        fs::remove(dir_ + "/fps.txt", ec);

        const Clock::time_point started = Clock::now();
        ChildGuard child;
        child.pid = start_demo(x_demo_environment(runtime(), display));
        ASSERT_GT(child.pid, 0);
        int status = 0;
        std::string window;
        while (window.empty()) {
            ASSERT_FALSE(child.ended(&status))
                << "ended before its window appeared: " << describe_status(status) << "\n"
                << demo_stderr();
            ASSERT_TRUE(Clock::now() - started < START_TIMEOUT)
                << "no mapped window named \"" << demo().caption << "\" within "
                << START_TIMEOUT.count() << " ms; killed";
            const ToolResult found =
                xdotool_on(display, {"search", "--onlyvisible", "--name", exactly(demo().caption)});
            if (succeeded(found)) window = found.out.substr(0, found.out.find('\n'));
            if (window.empty()) std::this_thread::sleep_for(POLL_STEP);
        }
        std::this_thread::sleep_for(after_mapping);

        if (loss == SERVER_ENDS) {
            stop_xvfb(&x.server);
        } else {
            ASSERT_TRUE(succeeded(xdotool_on(display, {"windowkill", window})));
        }
        const bool ended = child.wait(EXIT_TIMEOUT, &status);
        ASSERT_TRUE(ended) << "still running " << EXIT_TIMEOUT.count()
                           << " ms after its display went away; killed\n"
                           << demo_stderr();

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

INSTANTIATE_TEST_SUITE_P(e2e, DummyDriver, testing::Combine(testing::ValuesIn(DEMOS), testing::ValuesIn(RUNTIMES)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, ReportFile, testing::Combine(testing::ValuesIn(DEMOS), testing::ValuesIn(RUNTIMES)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, UnknownDriver,
                         testing::Combine(testing::ValuesIn(DEMOS), testing::ValuesIn(RUNTIMES)), case_name);
INSTANTIATE_TEST_SUITE_P(e2e, XvfbDisplay, testing::Combine(testing::ValuesIn(DEMOS), testing::ValuesIn(RUNTIMES)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(e2e, DisplayGone, testing::Combine(testing::ValuesIn(DEMOS), testing::ValuesIn(RUNTIMES)),
                         case_name);

}  // namespace
