// SPDX-License-Identifier: Zlib
// Tests of the demo shell. run_demo is driven through the SDL seam over
// scripted SDL calls that log themselves, so start-up order, the frame loop,
// pacing, the report and the failure exits are checked without a display; the
// real effects then run whole on the offscreen platform.
#include "demo.h"
#include "demo_list.h"
#include "platform.h"
#include "platform_offscreen.h"
#include "platform_sdl.h"
#include "report_file.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// ---- allocation counting --------------------------------------------------
// Every heap allocation of the process, C or C++, bumps one counter. Under
// AddressSanitizer its allocator reports them; otherwise this binary's own
// malloc family sits in front of glibc's (operator new reaches it too).

namespace {
std::atomic<unsigned long> allocations{0};
}

#if defined(__SANITIZE_ADDRESS__)
#define LUMIDRIFT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIDRIFT_ASAN 1
#endif
#endif

#ifdef LUMIDRIFT_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
namespace {
void count_malloc(const volatile void*, size_t) { ++allocations; }
void ignore_free(const volatile void*) {}
[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_malloc, ignore_free);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    ++allocations;
    return __libc_realloc(block, size);
}
}
#endif

// ---- the scripted SDL -------------------------------------------------------

namespace {

constexpr Uint32 PATTERN = 0x00ABCDEF;  // what the fake video mode leaves on the screen
constexpr Uint32 SCRIBBLE = 0x00123456;  // what every fake draw_frame leaves behind
char ERROR_TEXT[] = "no video today";
// How a desktop demo is run: seeded from the clock, no last frame.
constexpr RunPlan DESKTOP_PLAN = {.seed_from_clock = true};

struct Draw {
    bool on_screen;     // was handed the screen
    bool locked;        // the fake lock was held during the call
    bool saw_pattern;   // the screen was as the video mode left it
    bool saw_black;     // the screen was all pixel value 0
};

struct Fake {
    std::vector<std::string> log;  // every call, with its arguments, in order

    std::vector<time_t> times{1000, 1001};  // calendar samples in turn; the last repeats
    size_t next_time = 0;
    int passes = 1;  // poll_event reports pending from this poll on (0: the first)
    int polls = 0;
    Uint32 clock = 0;       // simulated ticks, moved by draws and delays
    Uint32 draw_cost = 20;  // ms a fake draw_frame takes
    std::vector<Uint32> samples;  // every get_ticks result
    std::vector<long> delays;     // per flipped pass: the delay asked for, or -1
    long pending_delay = -1;

    int init_result = 0;
    bool video_fails = false;
    int lock_fails_on = 0;  // number of the lock call that fails; 0: none
    int locks = 0;
    bool locked = false;
    bool wrong_surface = false;  // some call got a surface other than the screen

    SDL_Surface* screen = nullptr;
    SDL_Surface* populated = nullptr;
    std::vector<Draw> draws;
    int first_rand = -1;  // what rand gave prepare first

    std::jmp_buf exit_jump;
    int exit_status = -1;
};

Fake* fake;

__attribute__((format(printf, 1, 2))) void note(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake->log.emplace_back(line);
}

void check_surface(SDL_Surface* s) {
    if (s != fake->screen) fake->wrong_surface = true;
}

bool all_pixels(const SDL_Surface* s, Uint32 value) { return words_other_than(s, value).empty(); }

time_t fake_time(time_t* t) {
    note("time");
    const size_t i = fake->next_time < fake->times.size() ? fake->next_time : fake->times.size() - 1;
    ++fake->next_time;
    if (t) *t = fake->times[i];
    return fake->times[i];
}
int fake_init(Uint32 flags) {
    note("init(0x%X)", flags);
    return fake->init_result;
}
void fake_quit() { note("quit"); }
int fake_atexit(void (*fn)()) {
    note(fn == fake_quit ? "atexit(quit)" : "atexit(other)");
    return 0;
}
Uint8 fake_event_state(Uint8 type, int state) {
    note("event_state(%d,%d)", type, state);
    return SDL_ENABLE;
}
SDL_Surface* fake_set_video_mode(int w, int h, int bpp, Uint32 flags) {
    note("set_video_mode(%d,%d,%d,0x%X)", w, h, bpp, flags);
    return fake->video_fails ? nullptr : fake->screen;
}
void fake_set_caption(const char* title, const char* icon) { note("caption(%s,%s)", title, icon); }
int fake_show_cursor(int toggle) {
    note("show_cursor(%d)", toggle);
    return 1;
}
int fake_poll_event(SDL_Event* event) {
    note(event ? "poll(event)" : "poll(null)");
    return fake->polls++ >= fake->passes ? 1 : 0;
}
int fake_lock(SDL_Surface* s) {
    note("lock");
    check_surface(s);
    if (++fake->locks == fake->lock_fails_on) return -1;
    fake->locked = true;
    return 0;
}
void fake_unlock(SDL_Surface* s) {
    note("unlock");
    check_surface(s);
    fake->locked = false;
}
Uint32 fake_get_ticks() {
    note("get_ticks");
    fake->samples.push_back(fake->clock);
    return fake->clock;
}
void fake_delay(Uint32 ms) {
    note("delay(%u)", ms);
    fake->clock += ms;
    fake->pending_delay = ms;
}
int fake_flip(SDL_Surface* s) {
    note("flip");
    check_surface(s);
    fake->delays.push_back(fake->pending_delay);
    fake->pending_delay = -1;
    return 0;
}
int fake_fill_rect(SDL_Surface* s, SDL_Rect* rect, Uint32 color) {
    note("fill_rect(%s,0x%X)", rect ? "rect" : "null", color);
    check_surface(s);
    if (!rect) fill_surface(s, color);
    return 0;
}
char* fake_get_error() {
    note("get_error");
    return ERROR_TEXT;
}
[[noreturn]] void fake_exit(int status) {
    note("exit(%d)", status);
    fake->exit_status = status;
    std::longjmp(fake->exit_jump, 1);
}

const SdlCalls FAKE_SDL = {
    .time = fake_time,
    .init = fake_init,
    .atexit = fake_atexit,
    .event_state = fake_event_state,
    .set_video_mode = fake_set_video_mode,
    .set_caption = fake_set_caption,
    .show_cursor = fake_show_cursor,
    .poll_event = fake_poll_event,
    .lock_surface = fake_lock,
    .unlock_surface = fake_unlock,
    .get_ticks = fake_get_ticks,
    .delay = fake_delay,
    .flip = fake_flip,
    .fill_rect = fake_fill_rect,
    .get_error = fake_get_error,
    .quit = fake_quit,
    .exit = fake_exit,
};

// A recording effect.
void test_prepare() {
    note("prepare");
    fake->first_rand = std::rand();
}

// The first number of the C library's sequence for the seed.
int first_rand_of(unsigned seed) {
    std::srand(seed);
    return std::rand();
}
void test_populate(SDL_Surface* s) {
    note("populate");
    fake->populated = s;
}
void test_draw(SDL_Surface* s) {
    note("draw");
    fake->draws.push_back({s == fake->screen, fake->locked, all_pixels(s, PATTERN), all_pixels(s, 0)});
    fake->clock += fake->draw_cost;
    fill_surface(s, SCRIBBLE);
}
const EffectHooks TEST_EFFECT = {"lumidrift test", test_prepare, test_populate, test_draw,
                                 RATE_UNSIGNED};
const EffectHooks BARE_EFFECT = {"lumidrift bare", nullptr, nullptr, test_draw, RATE_UNSIGNED};

// The calls of one frame-loop pass.
std::vector<std::string> pass_log(bool locks, long delay) {
    std::vector<std::string> v{"poll(null)"};
    if (locks) v.push_back("lock");
    v.push_back("draw");
    if (locks) v.push_back("unlock");
    v.push_back("get_ticks");
    if (delay >= 0) v.push_back("delay(" + std::to_string(delay) + ")");
    v.push_back("flip");
    v.push_back("fill_rect(null,0x0)");
    return v;
}

// The calls of start-up: the start time and the seed are two calendar samples.
std::vector<std::string> start_up_log(const EffectHooks& hooks) {
    std::vector<std::string> v{"time", "time"};
    if (hooks.prepare) v.push_back("prepare");
    v.push_back("init(0x20)");
    v.push_back("atexit(quit)");
    for (int type = 0; type <= 31; ++type)
        if (type != 2 && type != 12) v.push_back("event_state(" + std::to_string(type) + ",0)");
    v.push_back("set_video_mode(800,600,32,0xC0000001)");
    v.push_back(std::string("caption(") + hooks.caption + "," + hooks.caption + ")");
    v.push_back("show_cursor(0)");
    if (hooks.populate) v.push_back("populate");
    v.push_back("get_ticks");
    return v;
}

bool contains(const std::vector<std::string>& log, const std::string& call) {
    for (const std::string& entry : log)
        if (entry == call) return true;
    return false;
}

std::vector<std::string> tail(const std::vector<std::string>& log, size_t n) {
    return std::vector<std::string>(log.end() - static_cast<long>(std::min(n, log.size())), log.end());
}

// ---- the fixture -------------------------------------------------------------

// Each test runs in a fresh temporary working directory, so fps.txt is its own.
class ShellTest : public testing::Test {
protected:
    Fake f;
    std::string err;  // standard error of the last run

    void SetUp() override {
        fake = &f;
        f.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 4, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        ASSERT_NE(f.screen, nullptr);
        fill_surface(f.screen, PATTERN);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        char dir[] = "/tmp/lumidrift_shell_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(chdir(dir), 0);
    }

    void TearDown() override {
        std::remove(REPORT_FILE);  // a file or the empty directory standing in for it
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        EXPECT_EQ(rmdir(dir_.c_str()), 0);
        if (f.screen) {
            f.screen->flags = SDL_SWSURFACE;  // SDL would free a hardware surface through video
            SDL_FreeSurface(f.screen);
        }
        fake = nullptr;
    }

    // Makes SDL_MUSTLOCK hold for the screen.
    void need_lock() { f.screen->flags |= SDL_HWSURFACE; }

    // run_demo's result, or -1 if it ended the "process" (status in
    // f.exit_status); by default on the SDL seam over the fake SDL, whose
    // report is the real fps.txt in the test's working directory.
    int run(const EffectHooks& hooks, const RunPlan& plan = DESKTOP_PLAN) {
        return run(hooks, sdl_platform(FAKE_SDL), plan);
    }
    int run(const EffectHooks& hooks, const DemoPlatform& platform, const RunPlan& plan) {
        testing::internal::CaptureStderr();
        const int result = run_until_exit(hooks, platform, plan);
        err = testing::internal::GetCapturedStderr();
        return result;
    }

    static int run_until_exit(const EffectHooks& hooks, const DemoPlatform& platform, const RunPlan& plan) {
        if (setjmp(fake->exit_jump) != 0) return -1;
        return run_demo(hooks, platform, plan);
    }

    static bool report_exists() {
        struct stat st;
        return stat(REPORT_FILE, &st) == 0 && S_ISREG(st.st_mode);
    }

    static std::string report() { return read_file(REPORT_FILE); }

    // Two lines in the report's format, whatever the numbers.
    static bool is_report(const std::string& text) {
        long fps = 0, runtime = 0;
        if (std::sscanf(text.c_str(), "fps : %ld runtime: %ld", &fps, &runtime) != 2) return false;
        char canonical[64];
        std::snprintf(canonical, sizeof canonical, "fps    : %ld\nruntime: %ld\n", fps, runtime);
        return text == canonical;
    }

    static void write_stale_report() {
        std::ofstream(REPORT_FILE) << "a stale report, longer than any fresh one\nline 2\nline 3\n";
    }

private:
    std::string old_cwd_, dir_;
};

// ---- start-up and frame loop -------------------------------------------------

TEST_F(ShellTest, CallsHappenInOrderAndHooksGetWhatTheyArePromised) {
    struct Case {
        const char* name;
        const EffectHooks* hooks;
        bool must_lock;
        Uint32 draw_cost;
        std::vector<long> delays;  // one per pass, -1 for none
    };
    const Case cases[] = {
        {"locked screen, slow draws", &TEST_EFFECT, true, 20, {-1, -1, -1}},
        {"unlocked screen, paced, no prepare or populate", &BARE_EFFECT, false, 5, {11, -1, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        f = Fake{};
        SetUp();
        if (c.must_lock) need_lock();
        f.draw_cost = c.draw_cost;
        f.passes = static_cast<int>(c.delays.size());

        EXPECT_EQ(run(*c.hooks), 0);

        std::vector<std::string> expected = start_up_log(*c.hooks);
        for (long delay : c.delays) {
            const std::vector<std::string> pass = pass_log(c.must_lock, delay);
            expected.insert(expected.end(), pass.begin(), pass.end());
        }
        expected.insert(expected.end(), {"poll(null)", "time", "time", "show_cursor(1)", "quit"});
        EXPECT_EQ(f.log, expected);
        EXPECT_EQ(err, "");
        EXPECT_FALSE(f.wrong_surface);
        EXPECT_EQ(f.populated, c.hooks->populate ? f.screen : nullptr);
        // Seeded with the second calendar sample, before prepare.
        if (c.hooks->prepare) {
            EXPECT_EQ(f.first_rand, first_rand_of(1001));
        }

        ASSERT_EQ(f.draws.size(), c.delays.size());
        for (size_t i = 0; i < f.draws.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            EXPECT_TRUE(f.draws[i].on_screen);
            EXPECT_EQ(f.draws[i].locked, c.must_lock);
            // Frame 1 sees the screen as the video mode left it, later ones
            // the back buffer the previous pass cleared.
            EXPECT_EQ(f.draws[i].saw_pattern, i == 0);
            EXPECT_EQ(f.draws[i].saw_black, i > 0);
        }
    }
}

TEST_F(ShellTest, PacingPadsShortPassesToSixteenMilliseconds) {
    struct Case {
        const char* name;
        Uint32 start_tick;
        Uint32 draw_cost;
        std::vector<long> delays;         // per pass, -1 for none
        std::vector<Uint32> sample_gaps;  // between successive tick samples
    };
    const Case cases[] = {
        {"elapsed 0", 0, 0, {16, -1}, {0, 16}},
        {"elapsed 15", 0, 15, {1, -1}, {15, 16}},
        {"elapsed 16", 0, 16, {-1, -1}, {16, 16}},
        {"elapsed 40", 0, 40, {-1, -1}, {40, 40}},
        // The last tick is the sample from before the delay, so a pass that
        // waited is followed by one that does not: two frames take 16 + d.
        {"draw cost 5 alternates", 0, 5, {11, -1, 11, -1}, {5, 16, 5, 16}},
        {"tick counter wraps", 0xFFFFFFF8u, 10, {6, -1}, {10, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.clear();
        f.polls = 0;
        f.samples.clear();
        f.delays.clear();
        f.passes = static_cast<int>(c.delays.size());
        f.clock = c.start_tick;
        f.draw_cost = c.draw_cost;

        ASSERT_EQ(run(BARE_EFFECT), 0);

        EXPECT_EQ(f.delays, c.delays);
        std::vector<Uint32> gaps;
        for (size_t i = 1; i < f.samples.size(); ++i) gaps.push_back(f.samples[i] - f.samples[i - 1]);
        EXPECT_EQ(gaps, c.sample_gaps);
    }
}

// The run's plan says which frame is the last: the run ends after showing
// it, without asking the platform again, and tells the platform it is the
// last; the frames are numbered by the run alone. A plan of 0 runs until the
// platform ends it.
struct Shown {
    Uint32 frame;
    bool last;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown;
void (*shown_present)(SDL_Surface*, Uint32, bool);
void record_present(SDL_Surface* screen, Uint32 frame, bool last) {
    shown.push_back({frame, last});
    shown_present(screen, frame, last);
}

TEST_F(ShellTest, RunEndsAfterThePlansLastFrame) {
    struct Case {
        const char* name;
        bool offscreen;
        Uint32 last_frame;
        int passes;  // the scripted SDL's first pending poll
        std::vector<Shown> want;
        long polls;  // the scripted SDL's polls in all
    };
    const Case cases[] = {
        {"SDL, last frame 3, nothing pending", false, 3, 1000, {{1, false}, {2, false}, {3, true}}, 3},
        {"SDL, last frame 1", false, 1, 1000, {{1, true}}, 1},
        {"SDL, a key before the last frame", false, 5, 2, {{1, false}, {2, false}}, 3},
        {"SDL, no last frame", false, 0, 2, {{1, false}, {2, false}}, 3},
        {"offscreen, last frame 4", true, 4, 0, {{1, false}, {2, false}, {3, false}, {4, true}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        f = Fake{};
        SetUp();
        f.passes = c.passes;
        shown.clear();
        DemoPlatform platform = c.offscreen ? offscreen_platform() : sdl_platform(FAKE_SDL);
        shown_present = platform.present;
        platform.present = record_present;
        ASSERT_EQ(run(BARE_EFFECT, platform, {.seed = 7, .last_frame = c.last_frame}), 0);
        EXPECT_EQ(shown, c.want);
        if (c.offscreen) {
            EXPECT_EQ(offscreen_frames(), c.last_frame);
        } else {
            // Ended by the plan, the run does not poll once more.
            EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "poll(null)"), c.polls);
            EXPECT_EQ(tail(f.log, 2), (std::vector<std::string>{"show_cursor(1)", "quit"}));
        }
    }
}

// ---- the report ----------------------------------------------------------------

TEST_F(ShellTest, ReportDividesFramesByElapsedSeconds) {
    struct Case {
        const char* name;
        std::vector<time_t> times;  // start, seed, fps sample, runtime sample
        int frames;
        RateDivision division;
        const char* expected;
    };
    const Case cases[] = {
        {"750 in 12 s, unsigned", {1000, 1000, 1012, 1012}, 750, RATE_UNSIGNED, "fps    : 62\nruntime: 12\n"},
        {"750 in 12 s, signed", {1000, 1000, 1012, 1012}, 750, RATE_SIGNED, "fps    : 62\nruntime: 12\n"},
        {"runtime has its own sample", {1000, 1000, 1012, 1013}, 750, RATE_UNSIGNED,
         "fps    : 62\nruntime: 13\n"},
        {"clock set back, signed", {1000, 1000, 997, 997}, 10, RATE_SIGNED, "fps    : -3\nruntime: -3\n"},
        {"clock set back, signed, few frames", {1000, 1000, 997, 997}, 2, RATE_SIGNED,
         "fps    : 0\nruntime: -3\n"},
        {"clock set back, unsigned", {1000, 1000, 997, 997}, 10, RATE_UNSIGNED, "fps    : 0\nruntime: -3\n"},
        {"within one second", {1000, 1000, 1000, 1000}, 7, RATE_UNSIGNED, "fps    : 7\nruntime: 0\n"},
        {"event pending before the first pass", {1000, 1000, 1005, 1005}, 0, RATE_UNSIGNED,
         "fps    : 0\nruntime: 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.clear();
        f.draws.clear();
        f.polls = 0;
        f.next_time = 0;
        f.times = c.times;
        f.passes = c.frames;
        EffectHooks hooks = BARE_EFFECT;
        hooks.rate_division = c.division;
        write_stale_report();

        ASSERT_EQ(run(hooks), 0);

        EXPECT_EQ(report(), c.expected);
        EXPECT_EQ(f.draws.size(), static_cast<size_t>(c.frames));
        EXPECT_EQ(f.next_time, 4u);
        EXPECT_EQ(err, "");
    }
}

TEST(ReportRate, DividesAsTheEffectAsks) {
    struct Case {
        Uint32 frames;
        Sint32 seconds;
        RateDivision division;
        long expected;
    };
    const Case cases[] = {
        {750, 12, RATE_UNSIGNED, 62}, {750, 12, RATE_SIGNED, 62},   {10, -3, RATE_SIGNED, -3},
        {2, -3, RATE_SIGNED, 0},      {10, -3, RATE_UNSIGNED, 0},   {0, 5, RATE_UNSIGNED, 0},
        {7, 0, RATE_UNSIGNED, 7},     {7, 0, RATE_SIGNED, 7},       {0, 0, RATE_SIGNED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.seconds << " s, "
                                        << (c.division == RATE_SIGNED ? "signed" : "unsigned"));
        EXPECT_EQ(report_rate(c.frames, c.seconds, c.division), c.expected);
    }
}

TEST_F(ShellTest, UnopenableReportIsSkippedSilently) {
    // Anything at fps.txt but a regular file counts as a report that cannot
    // be opened; a link is never followed.
    constexpr const char* TARGET = "linked";
    constexpr const char* TARGET_TEXT = "the file a link points to\n";
    struct Case {
        const char* name;
        int (*plant)();
        bool target_exists;
    };
    const Case cases[] = {
        {"a directory", [] { return mkdir(REPORT_FILE, 0755); }, false},
        {"a link to a file", [] { return symlink(TARGET, REPORT_FILE); }, true},
        {"a dangling link", [] { return symlink(TARGET, REPORT_FILE); }, false},
        {"a FIFO", [] { return mkfifo(REPORT_FILE, 0644); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.log.clear();
        f.polls = 0;
        f.passes = 2;
        if (c.target_exists) std::ofstream(TARGET) << TARGET_TEXT;
        ASSERT_EQ(c.plant(), 0);
        struct stat planted {};
        ASSERT_EQ(lstat(REPORT_FILE, &planted), 0);

        EXPECT_EQ(run(TEST_EFFECT), 0);

        EXPECT_EQ(err, "");
        EXPECT_EQ(f.exit_status, -1);
        // No report, so no clock samples for it either.
        EXPECT_EQ(tail(f.log, 3), (std::vector<std::string>{"poll(null)", "show_cursor(1)", "quit"}));
        struct stat after {};
        ASSERT_EQ(lstat(REPORT_FILE, &after), 0);
        EXPECT_EQ(after.st_mode, planted.st_mode) << "fps.txt is no longer what was planted there";
        std::ifstream target(TARGET);
        EXPECT_EQ(target.is_open(), c.target_exists) << "created the link's target";
        if (c.target_exists) {
            std::stringstream text;
            text << target.rdbuf();
            EXPECT_EQ(text.str(), TARGET_TEXT);
        }
        std::remove(REPORT_FILE);
        std::remove(TARGET);
    }
}

// ---- failures -------------------------------------------------------------------

TEST_F(ShellTest, FailuresWriteOneLineAndExitWithOne) {
    struct Case {
        const char* name;
        int init_result;
        bool video_fails;
        int lock_fails_on;
        const char* message;
        std::vector<std::string> log_tail;  // the last calls before the exit
        bool whole_log;                     // log_tail is every call of the run
        size_t frames_drawn;
    };
    const Case cases[] = {
        {"A: SDL_Init", -1, false, 0, ".oO ( Oops : no video today )\n",
         {"time", "time", "prepare", "init(0x20)", "get_error", "exit(1)"}, true, 0},
        {"B: SDL_SetVideoMode", 0, true, 0, ".oO ( Oops: no video today )\n",
         {"set_video_mode(800,600,32,0xC0000001)", "get_error", "exit(1)"}, false, 0},
        {"B: SDL_LockSurface", 0, false, 2, ".oO ( Oops: no video today )\n",
         {"fill_rect(null,0x0)", "poll(null)", "lock", "get_error", "exit(1)"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        f = Fake{};
        SetUp();
        need_lock();
        f.passes = 3;
        f.init_result = c.init_result;
        f.video_fails = c.video_fails;
        f.lock_fails_on = c.lock_fails_on;

        EXPECT_EQ(run(TEST_EFFECT), -1) << "returned instead of exiting";

        EXPECT_EQ(f.exit_status, 1);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(tail(f.log, c.log_tail.size()), c.log_tail);
        if (c.whole_log) {
            EXPECT_EQ(f.log.size(), c.log_tail.size());
        }
        EXPECT_EQ(f.draws.size(), c.frames_drawn);
        // SDL_Quit is registered from the video mode call on.
        EXPECT_EQ(contains(f.log, "atexit(quit)"), c.init_result >= 0);
        EXPECT_FALSE(contains(f.log, "show_cursor(1)"));
        EXPECT_FALSE(report_exists());
    }
}

// ---- the real effects -------------------------------------------------------------

// What each demo's hooks must say, by program; the programs, their short
// names and folders are the build's list itself.
TEST(DemoList, EachDemoHandsTheShellItsHooks) {
    struct Expected {
        const char* program;
        const char* caption;
        bool has_prepare;
        bool has_populate;
        RateDivision division;
    };
    const Expected expected[] = {
        {"rotate_demo", "lumidrift rotate", false, true, RATE_UNSIGNED},
        {"space_demo", "lumidrift space", true, true, RATE_UNSIGNED},
        {"transform_demo", "lumidrift space transformation", true, false, RATE_SIGNED},
    };
    ASSERT_EQ(DEMO_COUNT, static_cast<int>(std::size(expected)));
    for (const DemoEntry& demo : DEMOS) {
        SCOPED_TRACE(demo.name);
        const Expected* e =
            std::find_if(std::begin(expected), std::end(expected),
                         [&](const Expected& x) { return std::string(x.program) == demo.name; });
        ASSERT_NE(e, std::end(expected)) << "a demo the list does not expect";
        EXPECT_EQ(find_demo(demo.name), &demo);
        EXPECT_EQ(find_demo(demo.short_name), &demo);
        const EffectHooks& hooks = *demo.hooks;
        EXPECT_STREQ(hooks.caption, e->caption);
        EXPECT_EQ(hooks.prepare != nullptr, e->has_prepare);
        EXPECT_EQ(hooks.populate != nullptr, e->has_populate);
        EXPECT_NE(hooks.draw_frame, nullptr);
        EXPECT_EQ(hooks.rate_division, e->division);
    }
}

TEST_F(ShellTest, RealEffectsRunWholeOnTheOffscreenPlatform) {
    for (const DemoEntry& demo : DEMOS) {
        SCOPED_TRACE(demo.name);
        EXPECT_EQ(run(*demo.hooks, offscreen_platform({.report = true}), {.seed = GOLDEN_SEED, .last_frame = 300}), 0);
        EXPECT_EQ(offscreen_frames(), 300u);
        EXPECT_EQ(err, "");
        EXPECT_TRUE(is_report(report())) << report();
    }
    const SDL_Surface* screen = offscreen_screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, SCREEN_W);
    EXPECT_EQ(screen->h, SCREEN_H);
    EXPECT_EQ(screen->format->BitsPerPixel, SCREEN_BPP);
    EXPECT_EQ(screen->format->Rmask, 0x00FF0000u);
    EXPECT_EQ(screen->format->Gmask, 0x0000FF00u);
    EXPECT_EQ(screen->format->Bmask, 0x000000FFu);
}

// Wraps an effect's draw_frame to read the allocation counter at the start
// of frames 2 and N; everything the shell and effect do in between counts.
struct AllocationProbe {
    void (*draw_frame)(SDL_Surface* screen);
    Uint32 frame;
    Uint32 last_frame;
    unsigned long at_second, at_last;
} probe;

void probed_draw(SDL_Surface* screen) {
    ++probe.frame;
    if (probe.frame == 2) probe.at_second = allocations.load();
    if (probe.frame == probe.last_frame) probe.at_last = allocations.load();
    probe.draw_frame(screen);
}

TEST_F(ShellTest, FramesAllocateNothing) {
    // The counter must see an allocation for the check to mean anything.
    void* (*volatile allocate)(size_t) = std::malloc;
    const unsigned long before = allocations.load();
    void* block = allocate(64);
    EXPECT_GT(allocations.load(), before);
    std::free(block);

    for (const DemoEntry& demo : DEMOS) {
        SCOPED_TRACE(demo.name);
        EffectHooks hooks = *demo.hooks;
        probe = AllocationProbe{hooks.draw_frame, 0, 60, 0, 0};
        hooks.draw_frame = probed_draw;
        ASSERT_EQ(run(hooks, offscreen_platform(), {.seed = GOLDEN_SEED, .last_frame = probe.last_frame}), 0);
        ASSERT_EQ(probe.frame, probe.last_frame);
        EXPECT_EQ(probe.at_last, probe.at_second);
    }
}

}  // namespace
