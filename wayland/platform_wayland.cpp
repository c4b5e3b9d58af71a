// SPDX-License-Identifier: Zlib
#include "platform_wayland.h"

#include "monotonic_clock.h"
#include "wayland_session.h"
#include "wayland_views.h"
#include "window_image.h"
#include "window_platform.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The shell's screen, 800 x 600 in the demos' format, and the plan's last
// frame, kept while it stays shown so that an output that comes (or
// changes size) meanwhile gets it too.
Uint32 picture[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;
Uint32 held[SCREEN_W * SCREEN_H];

struct WaylandState {
    ViewOptions options;
    bool holding;     // the plan's last frame is shown, and stays
    timespec start;   // of the millisecond clock
};

WaylandState state;

// Handles what came: the surfaces follow the outputs. An output taken away
// closes its layer surface and then removes its global, which may not have
// come yet: a round trip tells a closed surface of an output that stays
// (the compositor's end of the saver) from one of an output that goes.
void settle() {
    if (view_closed() && wl_display_roundtrip(session.display) < 0) compositor_lost();
    sync_views(state.options);
}

bool ending() { return session.ending || view_closed(); }

// Puts the picture into a free buffer of each surface the pick allows, in
// one pass over the picture, and commits them; the picture is left black.
template <typename Pick>
void show_picture(Pick pick) {
    WindowImage* images[MAX_OUTPUTS];
    int view[MAX_OUTPUTS], buffer[MAX_OUTPUTS], count = 0;
    for (int i = 0; i < MAX_OUTPUTS; ++i) {
        const int b = free_buffer(views[i]);
        if (b < 0 || !pick(views[i])) continue;
        images[count] = views[i].buffers[b].image;
        view[count] = i;
        buffer[count++] = b;
    }
    if (count == 0) {
        drop_picture(picture, SCREEN_W * 4);
        return;
    }
    scale_picture(picture, SCREEN_W * 4, images, count);
    for (int k = 0; k < count; ++k) commit_buffer(views[view[k]], buffer[k]);
    flush_requests();
}

// The held frame into each surface that lacks it and can take it now.
void show_held() {
    bool owed = false;
    for (const View& v : views) owed |= v.used && v.owes_held && free_buffer(v) >= 0;
    if (!owed) return;
    std::memcpy(picture, held, sizeof picture);
    show_picture([](View& v) {
        if (!v.owes_held) return false;
        v.owes_held = false;
        return true;
    });
    std::memset(picture, 0, sizeof picture);  // whatever no surface took
}

// ---- the platform's calls ---------------------------------------------------

SDL_Surface* wayland_open(const char* caption) {
    state.options.title = caption;
    sync_views(state.options);
    flush_requests();
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool wayland_quit_requested() {
    dispatch_events(0);
    settle();
    return ending();
}

Uint32 wayland_ticks() { return monotonic_ms_since(state.start); }

// Waits the time out while handling what the compositor sends; without any
// surface to draw in (no output at all) it waits for one to come, however
// long that takes.
void wayland_wait(Uint32 ms) {
    const Uint32 from = wayland_ticks();
    for (;;) {
        const Uint32 spent = wayland_ticks() - from;
        if (ending() || (spent >= ms && any_view())) return;
        dispatch_events(any_view() ? static_cast<int>(ms - spent) : -1);
        settle();
    }
}

// Each surface that can take a buffer now and is due one (pacing.h) gets
// the frame; the others keep theirs. The last frame is kept for those that
// could not take it yet, and for outputs yet to come.
void wayland_present(SDL_Surface*, Uint32, bool last) {
    const Uint32 now = wayland_ticks();
    if (last) {
        std::memcpy(held, picture, sizeof held);
        state.holding = true;
        for (View& v : views) v.owes_held = true;
    }
    show_picture([&](View& v) {
        if (!put_due(v.pacing, now, last)) return false;
        note_put(v.pacing, now);
        if (last) v.owes_held = false;
        return true;
    });
}

// After the plan's last frame every surface keeps it, and each one made or
// resized meanwhile gets it, until the saver is ended as ever.
void wayland_close() {
    while (state.holding && !ending()) {
        show_held();
        dispatch_events(-1);
        settle();
    }
    drop_views();
    close_session();
}

}  // namespace

bool wayland_named() {
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool open_wayland_saver(const char* program, bool background, PictureScaling scaling, char* error,
                        std::size_t error_size) {
    state = {};
    state.options = {.background = background, .scaling = scaling, .title = program};
    if (!open_session(program, !background, error, error_size)) return false;
    if (background && !session.layer_shell) {
        std::snprintf(error, error_size, "--background needs a compositor with a layer shell (wlr-layer-shell)");
        close_session();
        return false;
    }
    set_up_screen(screen, screen_format, picture);
    state.start = monotonic_now();
    return true;
}

DemoPlatform wayland_platform() {
    return window_platform({
        .open = wayland_open,
        .quit_requested = wayland_quit_requested,
        .ticks = wayland_ticks,
        .wait = wayland_wait,
        .present = wayland_present,
        .close = wayland_close,
    });
}
