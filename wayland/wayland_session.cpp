// SPDX-License-Identifier: Zlib
#include "wayland_session.h"

#include "command_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Holds the process's one compositor connection in a single global record that the listener
// callbacks fill. open_session connects and makes two round trips: the registry callbacks bind the
// globals, then the outputs and the seat describe themselves. After that, dispatch_events is where
// events arrive and handlers run. The handlers mostly just record what came (ending, gone, known,
// sizes), and the code that makes and drops surfaces acts on it later, calling forget_output once
// a surface has let go of its output. An error on the connection mid-run goes to compositor_lost,
// which does not return.
WaylandSession session;

namespace {

// A pointer that moves farther than this (in surface pixels, either way)
// from where it entered ends the run; a desk's shake moves it less.
constexpr double POINTER_SLACK = 8;

// The versions the saver speaks: wl_surface.damage_buffer came with
// wl_compositor 4, wl_output.done and scale with 2; the seat's first
// version has all the saver hears of it.
constexpr std::uint32_t COMPOSITOR_VERSION = 4, OUTPUT_VERSION = 2, SEAT_VERSION = 1, LAYER_SHELL_VERSION = 4;

// Binds at the lower of the two versions: asking for more than is offered is a protocol error, and
// taking more than is wanted could bring events whose listener slots are empty. A wl_output
// offered at 4 is bound at 2.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// ---- outputs ----------------------------------------------------------------------

SessionOutput* output_of(void* data) { return static_cast<SessionOutput*>(data); }

// Unused, but it must exist: libwayland aborts the process when an event arrives for a null
// listener slot.
void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                     int32_t) {}

void output_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    // An output may list several modes; only the one flagged as current gives its size.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    output_of(data)->pending_width = width;
    output_of(data)->pending_height = height;
}

// Takes over mode and scale in one step, so a surface is not sized from a new mode with an old
// scale. The scale is kept at 1 or more because make_buffers divides by it. Setting known lets
// sync_views make a surface for this output.
void output_done(void* data, wl_output*) {
    SessionOutput& o = *output_of(data);
    o.width = o.pending_width;
    o.height = o.pending_height;
    o.scale = std::max(1, o.pending_scale);
    o.known = true;
}

void output_scale(void* data, wl_output*, int32_t factor) { output_of(data)->pending_scale = factor; }

// The two empty slots belong to events that came with wl_output 4; bound at 2 at most, the output
// does not send them.
const wl_output_listener OUTPUT_LISTENER = {output_geometry, output_mode, output_done, output_scale, nullptr, nullptr};

// Takes the first free slot; with all of them in use the output is left unbound and ignored. A
// slot whose output is gone stays used until forget_output, so a new monitor cannot take it while
// a surface still refers to the old one.
void add_output(std::uint32_t name, std::uint32_t version) {
    for (SessionOutput& o : session.outputs) {
        if (o.used) continue;
        o = {};
        o.used = true;
        o.global = name;
        o.pending_scale = 1;
        o.output = bind<wl_output>(session.registry, name, &wl_output_interface, version, OUTPUT_VERSION);
        // The slot's address is the listener's data, so slots must stay where they are while their
        // output is bound.
        wl_output_add_listener(o.output, &OUTPUT_LISTENER, &o);
        return;
    }
}

// ---- input ------------------------------------------------------------------------

void keyboard_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void keyboard_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboard_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
// A press ends the run; a release alone does not: the key that started the
// saver from a terminal is let go after its surface has the keyboard.
void keyboard_key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) session.ending = true;
}
void keyboard_modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// The empty slot is for repeat_info, which came with version 4; the keyboard inherits the seat's
// version, 1. The pointer's empty slots below rest on the same rule.
const wl_keyboard_listener KEYBOARD_LISTENER = {keyboard_keymap, keyboard_enter, keyboard_leave, keyboard_key,
                                                keyboard_modifiers, nullptr};

// Over the saver's surfaces the pointer is hidden (no cursor image).
void pointer_enter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    // Needed at each enter, as the cursor is undefined until set, and it must carry that enter's
    // serial to be heeded.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    session.pointer_x = wl_fixed_to_double(x);
    session.pointer_y = wl_fixed_to_double(y);
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointer_motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    // Measured from the point of entry, not from the last motion, so slow drift adds up. Each axis
    // counts alone: entered at 100,100, a move to 108,108 keeps the run going, and one to 109,100
    // ends it.
    if (std::fabs(wl_fixed_to_double(x) - session.pointer_x) > POINTER_SLACK ||
        std::fabs(wl_fixed_to_double(y) - session.pointer_y) > POINTER_SLACK)
        session.ending = true;
}
void pointer_button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED) session.ending = true;
}
void pointer_axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
const wl_pointer_listener POINTER_LISTENER = {pointer_enter, pointer_leave, pointer_motion, pointer_button,
                                              pointer_axis, nullptr, nullptr, nullptr, nullptr, nullptr};

// Each event carries the full set of capabilities and may come again as devices are plugged in or
// out, so the set is compared with what is held: only a new device is bound, and only a lost one
// is dropped.
void seat_capabilities(void*, wl_seat* seat, uint32_t caps) {
    const bool keys = caps & WL_SEAT_CAPABILITY_KEYBOARD, pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keys && !session.keyboard) {
        session.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(session.keyboard, &KEYBOARD_LISTENER, nullptr);
    } else if (!keys && session.keyboard) {
        wl_keyboard_destroy(session.keyboard);
        session.keyboard = nullptr;
    }
    if (pointer && !session.pointer) {
        session.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(session.pointer, &POINTER_LISTENER, nullptr);
    } else if (!pointer && session.pointer) {
        wl_pointer_destroy(session.pointer);
        session.pointer = nullptr;
    }
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener SEAT_LISTENER = {seat_capabilities, seat_name};

// A compositor may treat a client that does not answer as hung. The pong is only queued here and
// leaves with the next flush.
void wm_base_ping(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener WM_BASE_LISTENER = {wm_base_ping};

// ---- the registry -------------------------------------------------------------------

void registry_global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    if (is(wl_compositor_interface) && version >= COMPOSITOR_VERSION) {
        // An older compositor is left unbound, so open_session reports it as missing.
        session.compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, COMPOSITOR_VERSION);
    } else if (is(wl_shm_interface)) {
        session.shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is(zwlr_layer_shell_v1_interface)) {
        session.layer_shell =
            bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, LAYER_SHELL_VERSION);
    } else if (is(xdg_wm_base_interface)) {
        session.wm_base = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(session.wm_base, &WM_BASE_LISTENER, nullptr);
    } else if (is(wl_seat_interface) && session.listen && !session.seat) {
        // Only the first seat offered is heard; others are passed over while it is held.
        session.seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, SEAT_VERSION);
        wl_seat_add_listener(session.seat, &SEAT_LISTENER, nullptr);
    } else if (is(wl_output_interface) && version >= OUTPUT_VERSION) {
        // Also reached mid-run, when a monitor is plugged in and its global is announced during
        // dispatch_events.
        add_output(name, version);
    }
}

// Only marks the slot, because a surface may still be using the output. sync_views drops that
// surface first and then calls forget_output.
void registry_global_remove(void*, wl_registry*, uint32_t name) {
    for (SessionOutput& o : session.outputs)
        if (o.used && o.global == name) o.gone = true;
}

const wl_registry_listener REGISTRY_LISTENER = {registry_global, registry_global_remove};

void check(int result) {
    if (result < 0) compositor_lost();
}

}  // namespace

void compositor_lost() {
    // libwayland keeps the connection's first fatal error; EPROTO means that the compositor sent a
    // protocol error with details of its own.
    const int code = session.display ? wl_display_get_error(session.display) : EPIPE;
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t error = wl_display_get_protocol_error(session.display, &interface, &id);
        std::fprintf(stderr, "%s: the Wayland compositor ended the connection: protocol error %u on %s\n",
                     session.program, error, interface ? interface->name : "an object");
    } else {
        std::fprintf(stderr, "%s: lost the Wayland compositor: %s\n", session.program, std::strerror(code));
    }
    // _exit runs no exit handlers and flushes no streams, so the message is flushed by hand.
    std::fflush(stderr);
    _exit(STATUS_FAILED);
}

bool open_session(const char* program, bool listen, char* error, std::size_t error_size) {
    // Clears everything a former session left; the null pointers are what the registry handler,
    // the check for missing globals and close_session go by. The program name is kept as a pointer
    // and must outlive the session.
    session = {};
    session.program = program;
    session.listen = listen;
    // Lets a failure that sets no errno be told apart afterwards, as code 0.
    errno = 0;
    session.display = wl_display_connect(nullptr);
    if (!session.display) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        const int code = errno;
        // libwayland takes WAYLAND_SOCKET out of the environment as it reads
        // it; a value that is not a number leaves errno as it was.
        if (std::getenv("WAYLAND_SOCKET") || !name || !*name)
            std::snprintf(error, error_size, "cannot use the Wayland connection in WAYLAND_SOCKET: %s",
                          code ? std::strerror(code) : "not a descriptor's number");
        else
            std::snprintf(error, error_size, "cannot connect to the Wayland compositor '%s': %s", name ? name : "",
                          std::strerror(code));
        return false;
    }
    session.registry = wl_display_get_registry(session.display);
    // Must be in place before the first round trip, which delivers the globals. The binds made
    // during that trip are answered only in the second.
    wl_registry_add_listener(session.registry, &REGISTRY_LISTENER, nullptr);
    // The globals, then what the outputs and the seat say of themselves.
    for (int i = 0; i < 2; ++i)
        if (wl_display_roundtrip(session.display) < 0) {
            std::snprintf(error, error_size, "the Wayland compositor ended the connection at once");
            close_session();
            return false;
        }
    // Names the first thing lacking, in this order; either shell is enough here.
    const char* missing = !session.compositor ? "wl_compositor 4"
                          : !session.shm      ? "wl_shm"
                          : !session.layer_shell && !session.wm_base ? "a layer shell or xdg-shell"
                                                                     : nullptr;
    if (missing) {
        std::snprintf(error, error_size, "the Wayland compositor offers no %s", missing);
        close_session();
        return false;
    }
    return true;
}

void flush_requests() {
    // EAGAIN means the socket's buffer is full: wait until it can be written and try again. The
    // result of poll is not needed, since an interrupted wait just leads to another flush.
    while (wl_display_flush(session.display) < 0) {
        if (errno != EAGAIN) compositor_lost();
        pollfd p = {wl_display_get_fd(session.display), POLLOUT, 0};
        poll(&p, 1, -1);
    }
}

void dispatch_events(int timeout_ms) {
    wl_display* d = session.display;
    while (wl_display_prepare_read(d) != 0) check(wl_display_dispatch_pending(d));
    // Must come before the wait: the compositor cannot answer requests still sitting in the queue,
    // and a wait of -1 might then not end.
    flush_requests();
    pollfd p = {wl_display_get_fd(d), POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // A hang-up also counts as ready, so a closed connection reaches the read, fails there and
    // ends the process.
    if (ready > 0) {
        check(wl_display_read_events(d));
    } else {
        // A prepared read must be either carried out or cancelled, or later reads would be held
        // up.
        wl_display_cancel_read(d);
    }
    // Reading only queues the events; their handlers run here.
    check(wl_display_dispatch_pending(d));
}

// The output's surface must be gone already. Clearing the slot makes it free for add_output.
void forget_output(int index) {
    SessionOutput& o = session.outputs[index];
    if (o.output) wl_output_destroy(o.output);
    o = {};
}

// Copes with a half-opened session, as open_session calls it on failure, and does nothing when
// called again. Surfaces must be dropped before it, since drop_view works through this connection.
void close_session() {
    if (!session.display) return;
    for (int i = 0; i < MAX_OUTPUTS; ++i)
        if (session.outputs[i].used) forget_output(i);
    if (session.keyboard) wl_keyboard_destroy(session.keyboard);
    if (session.pointer) wl_pointer_destroy(session.pointer);
    if (session.seat) wl_seat_destroy(session.seat);
    if (session.wm_base) xdg_wm_base_destroy(session.wm_base);
    // The layer shell's destroy request came with its version 3.
    if (session.layer_shell && zwlr_layer_shell_v1_get_version(session.layer_shell) >= 3)
        zwlr_layer_shell_v1_destroy(session.layer_shell);
    else if (session.layer_shell)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(session.layer_shell));
    if (session.shm) wl_shm_destroy(session.shm);
    if (session.compositor) wl_compositor_destroy(session.compositor);
    // Needs no null test: open_session creates the registry right after connecting.
    wl_registry_destroy(session.registry);
    wl_display_disconnect(session.display);
    session.display = nullptr;
}
