// SPDX-License-Identifier: Zlib
// Real Wayland compositors for the tests, started and stopped by their pids:
// Debian's sway on its headless backend (or nested, its outputs windows of a
// second, headless sway, where outputs must be unplugged or turned off),
// and weston's headless backend, which has no layer shell. Each runs as
// nobody (sway refuses root) in a folder of the test's own, with its own
// XDG_RUNTIME_DIR (0700, nobody's); the clients a test starts there, the
// saver among them, run as nobody too, through wayland_client().
//
// Measured on Debian 12 (sway 1.7 on wlroots 0.15, weston 10): sway's socket
// is up about 30 ms after the start; grim reads both backends' outputs with
// the pixman renderer; wtype's virtual keyboard reaches the focused surface;
// sway's seat has no pointer (its `seat - cursor` commands move nothing a
// client sees). Neither headless nor nested outputs can be disabled or
// turned off there (`output … dpms off` answers success, but the backend
// refuses the commit), nor unplugged (`output … unplug` came with sway 1.8):
// the nested sway stands in, see unplug_output and set_output_power.
// Headless weston has no seat at all; its screenshooter (weston --debug)
// writes a PNG.
#pragma once

#include "read_png.h"
#include "support.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The user every compositor and client of these tests runs as.
constexpr uid_t WAYLAND_USER = 65534;  // nobody

// The programs, as the build found them ("" where it did not).
struct WaylandTools {
    const char* sway;
    const char* swaymsg;
    const char* grim;
    const char* wtype;
    const char* weston;
    const char* weston_screenshooter;
    const char* weston_fullscreen;  // the plain toplevel window open_window starts
    const char* weston_eventdemo;   // a window that logs the keys it gets
};
extern const WaylandTools WAYLAND_TOOLS;

// A new folder of the test's own for its compositors and clients, in
// $TMPDIR (or /tmp), its name starting with the prefix; 0755, so that
// nobody reaches the folders made in it. "" with the reason if it could
// not be made.
std::string make_run_folder(const std::string& prefix, std::string* error);

// Removes the folder and all in it; with keep (a failed test) it stays, and
// a line on standard output says where.
void end_run_folder(const std::string& dir, bool keep);

// ---- one compositor's connection ------------------------------------------------

// Where a compositor listens: what a client needs to reach it.
struct WaylandServer {
    pid_t pid = -1;
    std::string runtime_dir;  // its XDG_RUNTIME_DIR
    std::string display;      // its socket's name in there: WAYLAND_DISPLAY
    std::string ipc;          // sway's command socket (SWAYSOCK); "" for weston
    std::string log;          // its standard error
};

// The whole environment of a client of the server, run as WAYLAND_USER:
// PATH, HOME (the folder given), XDG_RUNTIME_DIR, WAYLAND_DISPLAY and, for
// sway, SWAYSOCK; no DISPLAY, so nothing reaches X.
std::vector<std::string> wayland_env(const WaylandServer& server, const std::string& home);

// The launch of a client of the server: argv as given, the environment
// above, run as WAYLAND_USER in the home folder.
ChildLaunch wayland_client(const WaylandServer& server, const std::string& home, std::vector<std::string> argv);

// A new connection to the server's socket, for a client handed it in
// WAYLAND_SOCKET (pass it as ChildLaunch::pass_fd, its number in the
// variable, WAYLAND_DISPLAY removed); close-on-exec until handed on. -1,
// with the reason, if it could not connect.
int connect_wayland(const WaylandServer& server, std::string* error);

// ---- sway -----------------------------------------------------------------------

struct SwayOptions {
    // The outputs are windows of a headless host sway (wlroots' Wayland
    // backend), so that unplug_output and set_output_power work; slower to
    // start, and the host's composition costs CPU of its own.
    bool nested = false;
    // How many outputs it starts with (WLR_HEADLESS_OUTPUTS; nested, the
    // host's own is always one): 0 for a compositor with none at all.
    int outputs = 1;
    // More lines for sway's configuration file.
    std::vector<std::string> config{};
};

struct Sway {
    WaylandServer server;  // the sway the clients talk to
    WaylandServer host;    // nested only: the host sway; pid -1 otherwise
    std::string dir;       // the folder given to start_sway: config, logs, home/
    std::string home;      // HOME of every client (dir/home), nobody's
    bool nested = false;
};

// Starts sway (WLR_BACKENDS=headless, WLR_LIBINPUT_NO_DEVICES=1,
// WLR_RENDERER=pixman, no Xwayland, no borders or gaps, no bar) as
// WAYLAND_USER with its runtime folder and home made in dir (an existing
// folder root may write), and waits until it answers commands and lists
// its outputs: HEADLESS-1 and on (nested: WL-1 and on), 1280 x 720 each;
// 1 x 1 and 7680 x 4320 are modes a headless output takes. On failure
// nothing is left running and the reason is in *error.
bool start_sway(const std::string& dir, Sway* sway, std::string* error, const SwayOptions& options = {});

// Ends sway (and a host) with SIGTERM, SIGKILL after 5 s, and reaps it.
void stop_sway(Sway* sway);

// Runs swaymsg with the arguments against sway (the host with on_host).
ChildResult swaymsg(const Sway& sway, const std::vector<std::string>& args, bool on_host = false);

// Runs one sway command; false, with sway's own reason, unless every part
// of it succeeded.
bool sway_command(const Sway& sway, const std::string& command, std::string* error, bool on_host = false);

// One output as sway lists it (swaymsg -t get_outputs).
struct SwayOutput {
    std::string name;       // HEADLESS-N, or WL-N nested
    int width = 0;          // its mode, in pixels
    int height = 0;
    double scale = 1;       // sway's scale; clients are told it rounded up
    int x = 0, y = 0;       // its place in the layout, logical
    int logical_width = 0;  // its size in the layout: pixels / scale
    int logical_height = 0;
    bool active = false;
    bool dpms = false;
};

// sway's outputs now; false, with the reason, if it could not be asked.
bool list_outputs(const Sway& sway, std::vector<SwayOutput>* outputs, std::string* error);

// The output of that name, or false.
bool find_output(const Sway& sway, const std::string& name, SwayOutput* output, std::string* error);

// Adds an output (swaymsg create_output), 1280 x 720 at first (nested: the
// host window's size), and gives its name once sway lists it.
bool create_output(const Sway& sway, std::string* name, std::string* error);

// Gives the output that mode and scale and waits until sway lists them.
// Nested, the mode is the host window's size, at least 75 x 50 (the host's
// smallest floating window).
// Scales: sway 1.7 takes any positive number (0.5, 1.25, 10 all took here)
// and tells clients the next whole number up (wl_output.scale 2 for 1.5); it
// has no wp_fractional_scale_v1.
bool set_output_mode(const Sway& sway, const std::string& name, int width, int height, double scale,
                     std::string* error);

// Takes the output away as a monitor unplugged: its wl_output global goes,
// and layer surfaces on it are closed. Nested: its window in the host is
// closed. Headless: `output NAME unplug`, which sway 1.7 does not have.
// Waits until sway no longer lists it.
bool unplug_output(const Sway& sway, const std::string& name, std::string* error);

// Turns the output off (or on again) as a monitor's power: the wl_output
// stays, and sway asks its surfaces for no frame while it is off. Nested:
// its window is moved to a host workspace that is not shown (and back), so
// the host sends it no frame, which is what a monitor in power saving does:
// after the one frame its backend may already have asked for, it draws
// nothing, and a screenshot of it waits (in vain) for a frame. Headless: `output
// NAME power off`, or `dpms off` where power is not known, held to what
// get_outputs says after it (sway 1.7's headless outputs refuse it).
bool set_output_power(const Sway& sway, const std::string& name, bool on, std::string* error);

// What the output shows (or, with output "", the whole layout at the
// largest scale), as grim reads it, 0x00RRGGBB words. Waits at most 5 s.
bool screenshot(const Sway& sway, const std::string& output, Picture* picture, std::string* error);

// Presses and releases the key (an XKB keysym name: Escape, a, space) on a
// virtual keyboard of its own (wtype -k), which reaches the surface that
// has the keyboard focus.
bool press_key(const Sway& sway, const std::string& key, std::string* error);

// Opens a plain toplevel window (weston's weston-fullscreen demo, an
// opaque black window with a few coloured marks) and waits until sway shows
// it on an output, tiled over the focused one. The window ends with the
// guard.
bool open_window(const Sway& sway, ChildGuard* window, std::string* error);

// The client's window is mapped and visible in sway's tree (found by pid).
bool window_shown(const Sway& sway, pid_t pid);

// ---- weston ---------------------------------------------------------------------

struct Weston {
    WaylandServer server;
    std::string dir;   // the folder given to start_weston: config, log, home/
    std::string home;  // HOME of every client, where its screenshooter writes
};

// Starts weston on its headless backend with the pixman renderer (without
// it, the headless backend draws nothing), one output of the size and
// (whole) scale given, the desktop shell without a panel on a background of
// 0x204060, no idle lock, and --debug, which its screenshooter needs. As
// WAYLAND_USER; waits until its socket takes connections.
bool start_weston(const std::string& dir, Weston* weston, std::string* error, int width = 1280, int height = 720,
                  int scale = 1);

void stop_weston(Weston* weston);

// What weston's output shows (weston-screenshooter's PNG, read and removed).
bool screenshot(const Weston& weston, Picture* picture, std::string* error);
