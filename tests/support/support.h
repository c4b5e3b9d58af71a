// SPDX-License-Identifier: Zlib
// What the test programs share: float and double bit patterns, reading a
// file whole, 32-bit offscreen surfaces of any size, child processes
// started with an explicit argv and environment and always reaped within a
// bounded wait, and X displays that stop answering.
#pragma once

#include <SDL.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// ---- numbers ------------------------------------------------------------------

// The seed every pinned picture is drawn from (the golden frames among them),
// as the build gives it.
constexpr unsigned GOLDEN_SEED = LUMIDRIFT_GOLDEN_SEED;

// The IEEE bit pattern, for comparing floating-point results exactly (a
// signed zero or a NaN included) and for naming them in a failure.
std::uint32_t bits(float value);
std::uint64_t bits(double value);

// ---- files --------------------------------------------------------------------

// The file's bytes; empty if it cannot be read.
std::string read_file(const std::string& path);

// ---- surfaces -----------------------------------------------------------------

// Not a grey pixel: the top byte of every grey the demos draw is zero.
constexpr Uint32 SENTINEL = 0xA5A5A5A5u;

// A 32-bit surface in memory owned here, red at bit 16, green at 8, blue at 0
// as the demos' display gives. pitch is in bytes, 0 for rows without padding.
// For the demos' own 800 x 600 screen use offscreen_screen() (platform_offscreen.h)
// instead; this is for a second picture beside it (the expected frame) and for
// other sizes and paddings.
struct TestSurface {
    std::vector<Uint32> memory;  // pitch / 4 words per row, padding included
    SDL_Surface* surface = nullptr;

    TestSurface(int w, int h, int pitch = 0);
    ~TestSurface();
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
};

// The word at (column, row) of a 32-bit surface; a column at or past w is a
// padding word of the row.
Uint32& surface_word(const SDL_Surface* surface, int column, int row);

// Sets every word of every row, padding included.
void fill_surface(const SDL_Surface* surface, Uint32 value);

using Px = std::pair<int, int>;  // (column, row)

// Every word, padding included, that no longer holds the value.
std::set<Px> words_other_than(const SDL_Surface* surface, Uint32 value);

// The two surfaces have the same size and the same pixels (padding aside).
bool same_pixels(const SDL_Surface* a, const SDL_Surface* b);

// ---- child processes ----------------------------------------------------------

// Every variable of this process's environment, NAME=value.
std::vector<std::string> inherited_environment();

// Sets one variable, replacing a value already there.
void set_variable(std::vector<std::string>& env, const std::string& name, const std::string& value);

// Drops the variable if it is there.
void remove_variable(std::vector<std::string>& env, const std::string& name);

// For in_fd, out_fd or err_fd: the child starts with that stream closed, as
// after a shell's "<&-" or ">&-".
constexpr int CLOSED_FD = -2;

// Every field has a default, so that a launch may name only the fields it
// sets: {.argv = ..., .env = ...}.
struct ChildLaunch {
    std::vector<std::string> argv{};  // argv[0] is a path: no PATH search, no shell
    std::vector<std::string> env{};  // the child's whole environment
    std::string cwd{};               // empty: the test's own
    int in_fd = -1;                 // child's stdin; -1: /dev/null; CLOSED_FD: closed
    int out_fd = -1;                // child's stdout; -1: /dev/null; CLOSED_FD: closed
    int err_fd = -1;                // child's stderr; -1: /dev/null; CLOSED_FD: closed
    int pass_fd = -1;               // one more descriptor the child keeps open
    uid_t user = 0;                 // 0: the test's own user; else the child's user and group
    rlim_t file_size_limit = RLIM_INFINITY;  // bytes a file may grow to; RLIM_INFINITY: the test's own
    bool ignore_sigpipe = false;    // start with SIGPIPE ignored, as a parent may hand it on
    bool block_quit_signals = false;  // start with SIGINT and SIGTERM blocked, as a parent's mask may be
};

// Starts the child with its standard streams as the launch says, no signal blocked and every
// signal at its default action (SIGPIPE ignored if asked), never dumping
// core, and returns its pid, or -1 if fork failed. A child that cannot
// change its user, its limit or its directory, or cannot exec, exits with
// 127.
pid_t spawn_child(const ChildLaunch& child);

// Waits up to the timeout for the child to end, with its wait status in
// *status. On a hang the child is killed with SIGKILL and reaped, and false
// is returned. The child is reaped either way.
bool wait_for_exit(pid_t pid, std::chrono::milliseconds timeout, int* status);

// "exited with status N", "killed by signal N": for failure messages.
std::string describe_status(int status);

// A started child. The pid is forgotten as soon as the child is reaped, so
// that nothing is ever sent to a pid the system may have handed on; a child
// that a failed assertion leaves behind is killed and reaped.
struct ChildGuard {
    pid_t pid = -1;

    // True, with the wait status, if the child has ended; false if it runs.
    bool ended(int* status);
    // As wait_for_exit.
    bool wait(std::chrono::milliseconds timeout, int* status);
    ~ChildGuard();
};

struct ChildResult {
    bool started = false;   // fork and the pipes worked
    bool finished = false;  // ended within the timeout; otherwise killed
    int status = 0;         // wait status
    std::string out, err;   // all it wrote to stdout and stderr

    // The exit status of a child that finished and exited; -1 otherwise.
    int exit_code() const;
};

// Runs the child to its end, collecting stdout and stderr through pipes (the
// launch's out_fd and err_fd are not used). A child that runs past the
// timeout is killed; what it wrote until then is kept.
ChildResult run_child(const ChildLaunch& child, std::chrono::milliseconds timeout);

// ---- an X server --------------------------------------------------------------

// One Xvfb, started by start_xvfb and stopped by its pid.
struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", as Xvfb reported it
};

// Starts Xvfb on a display number of its own choosing (-displayfd, -noreset,
// listening on the abstract socket alone, no TCP) with one screen of the
// size given (WxHxDEPTH) and the further arguments, its log xvfb.log in the
// given folder, and waits until it accepts connections. It inherits the
// environment less what names a display or a library. On failure nothing is
// left running and the reason is in *error.
bool start_xvfb(const std::string& log_dir, XServer* server, std::string* error,
                const std::string& screen = "800x600x24", const std::vector<std::string>& more = {});

// Ends the server with SIGTERM, as a session ends, and reaps it; a server
// that has already gone is only reaped, and a stopped one (SIGSTOP) is
// continued to take the SIGTERM.
void stop_xvfb(XServer* server);

// ---- displays that stop answering ---------------------------------------------

// Stops the process with SIGSTOP and waits, up to the timeout, until the
// system shows it stopped. False if it did not stop in time (or has gone).
bool stop_process(pid_t pid, std::chrono::milliseconds timeout);

// A TCP display on 127.0.0.1 that takes every connection (the kernel does,
// from the listen queue) and never sends a byte, as a remote X server that
// has hung. display is "127.0.0.1:N", for the port 6000 + N.
struct SilentDisplay {
    int listener = -1;
    std::string display;

    // False, with the reason, if no port in the range tried was free.
    bool open(std::string* error);
    ~SilentDisplay();
};

// An X display of the test's own, ":N" on an abstract Unix socket, that
// passes every byte between its clients and a real X server until a file of
// the given name appears in the given folder (created or renamed into
// place), and from then on passes nothing, either way, and takes no new
// connection: to its clients, a server that stopped answering at that
// moment. A byte a client wrote after the file appeared never reaches the
// server. The connections stay open until the relay is destroyed.
class FreezingRelay {
public:
    FreezingRelay() = default;
    FreezingRelay(const FreezingRelay&) = delete;
    FreezingRelay& operator=(const FreezingRelay&) = delete;
    ~FreezingRelay();

    // server is the real display, ":M". False, with the reason, if the relay
    // could not be set up; nothing is left open then.
    bool start(const std::string& server, const std::string& folder, const std::string& name,
               std::string* error);
    const std::string& display() const { return display_; }
    // The file has appeared and nothing passes any longer.
    bool frozen() const { return frozen_.load(); }

private:
    void relay();
    bool file_appeared();

    std::string display_, server_, name_;
    int listener_ = -1, watch_ = -1, stop_[2] = {-1, -1};
    std::atomic<bool> frozen_{false};
    std::thread thread_;
};
