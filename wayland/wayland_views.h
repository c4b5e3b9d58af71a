// SPDX-License-Identifier: Zlib
// The saver's surfaces on a Wayland compositor, each with its shared-memory
// buffers: on a layer shell one surface per output, on its overlay layer
// (or, for a wallpaper, its background layer), made when the output is
// known and dropped when it goes; without one, a single full-screen
// toplevel. Each surface draws at its output's scale, in the output's own
// pixels.
//
// A surface has three buffers in one memfd, made once for its size and
// scale and reused: the compositor may hold two (the one shown and the one
// it is reading), so a third is free to draw in. Each buffer has its own
// image record (window_image.h), as each holds an older frame of its own; a
// commit's damage is what its record last changed with what the record of
// the buffer shown before last changed, which covers every pixel where the
// two differ.
#pragma once

#include "layout.h"
#include "pacing.h"
#include "wayland_session.h"
#include "window_image.h"

#include <cstddef>

constexpr int VIEW_BUFFERS = 3;

struct ViewBuffer {
    wl_buffer* buffer;
    bool busy;    // the compositor holds it: committed and not yet released
    bool fresh;   // made new (black): all of it is damage at its first commit
    WindowImage* image;
};

struct View {
    bool used;
    int output;    // layer shell: the session's output it covers; toplevel: -1
    int entered;   // toplevel: the output whose scale it draws at, or -1
    wl_surface* surface;
    zwlr_layer_surface_v1* layer;
    xdg_surface* xdg;
    xdg_toplevel* toplevel;
    bool configured;       // the compositor gave it a size, acknowledged
    bool closed;           // the compositor closed it
    int width, height;     // its size, in the surface's own units
    int pending_width, pending_height;  // a toplevel's, until its surface's configure
    wl_callback* frame;    // the frame asked for, until the compositor asks for it
    bool frame_due;        // no frame is pending: a commit may go
    int buffer_w, buffer_h, buffer_scale;  // its buffers, in the output's pixels
    char* memory;
    std::size_t memory_size;
    ViewBuffer buffers[VIEW_BUFFERS];
    int shown;             // the buffer committed last, or -1
    PutPacing pacing;
    bool owes_held;        // the run's last frame is not in it yet
};

extern View views[MAX_OUTPUTS];

// How every surface is made: the layer it goes on (or the toplevel's
// title) and how the picture meets it.
struct ViewOptions {
    bool background;   // the background layer, no keyboard
    PictureScaling scaling;
    const char* title; // a toplevel's
};

// Brings the surfaces in line with the outputs: makes those of outputs new
// and known, drops those of outputs gone (and lets go of the outputs), and
// makes a surface's buffers anew when its size or scale changed. True if
// any surface got new buffers (black, to be drawn again).
bool sync_views(const ViewOptions& options);

// The buffer the surface can draw its next frame in, or -1: not configured
// yet, a frame still pending, or every buffer held by the compositor.
int free_buffer(const View& view);

// Shows the buffer the last scale_picture drew in: attaches it with its
// damage, asks for the next frame and commits.
void commit_buffer(View& view, int buffer);

// Whether a surface of an output that is still there was closed (or the
// toplevel closed): the compositor ends the saver.
bool view_closed();

// Whether any surface exists to draw in.
bool any_view();

void drop_views();
