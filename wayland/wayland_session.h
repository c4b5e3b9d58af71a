// SPDX-License-Identifier: Zlib
// The saver's connection to a Wayland compositor: the globals it binds, the
// outputs as they come and go, and the input that ends a run (a key, a
// click, the pointer moved). Everything is process-wide: one connection per
// process. A connection lost or broken by a protocol error ends the
// process with one line and status 1, wherever it is noticed: the saver
// holds nothing that needs to be written or given back first.
#pragma once

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

// Monitors the saver covers at once; more are left as the compositor shows
// them (its own background).
constexpr int MAX_OUTPUTS = 8;

// One output as the compositor describes it.
struct SessionOutput {
    bool used;           // the slot holds an output
    bool gone;           // its global was removed: its surface goes, then forget_output
    bool known;          // its first description is complete (wl_output.done)
    std::uint32_t global;
    wl_output* output;
    int width, height;   // its current mode, in pixels
    int scale;           // its scale, a whole number
    int pending_width, pending_height, pending_scale;  // until the next done
};

struct WaylandSession {
    const char* program;
    wl_display* display;
    wl_registry* registry;
    wl_compositor* compositor;
    wl_shm* shm;
    zwlr_layer_shell_v1* layer_shell;  // null where the compositor has none
    xdg_wm_base* wm_base;
    wl_seat* seat;                     // bound only where input ends the run
    wl_keyboard* keyboard;
    wl_pointer* pointer;
    bool listen;                       // input ends the run (not --background)
    bool ending;                       // a key, a click or a pointer move came
    double pointer_x, pointer_y;       // where the pointer entered
    SessionOutput outputs[MAX_OUTPUTS];
};

extern WaylandSession session;

// Connects (libwayland reads WAYLAND_SOCKET or WAYLAND_DISPLAY itself),
// binds the globals and learns the outputs. listen: bind the seat, hide the
// pointer over the saver's surfaces and end on input. False with the reason
// (one line) in error, and nothing left open, if there is no compositor or
// it lacks what the saver needs (shared memory, a layer shell or xdg-shell).
bool open_session(const char* program, bool listen, char* error, std::size_t error_size);

// Sends what is queued, waits for events at most timeout_ms (-1: until one
// comes, 0: not at all) and handles every one that came.
void dispatch_events(int timeout_ms);

// Sends what is queued.
void flush_requests();

// Lets go of an output whose global is gone, once its surface is gone.
void forget_output(int index);

void close_session();

// Ends the process with "PROGRAM: the Wayland compositor ..." and status 1:
// for the connection lost mid-run.
[[noreturn]] void compositor_lost();
