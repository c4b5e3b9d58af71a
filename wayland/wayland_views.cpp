// SPDX-License-Identifier: Zlib
#include "wayland_views.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

View views[MAX_OUTPUTS];

namespace {

// Each buffer's image record, about 6 MB each, in static storage: the pages
// of records no surface uses are never touched.
WindowImage images[MAX_OUTPUTS][VIEW_BUFFERS];

View* view_of(void* data) { return static_cast<View*>(data); }

// ---- what the compositor says of a surface --------------------------------------

void layer_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    View& v = *view_of(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    v.width = static_cast<int>(width);
    v.height = static_cast<int>(height);
    v.configured = true;
}

void layer_closed(void* data, zwlr_layer_surface_v1*) { view_of(data)->closed = true; }

const zwlr_layer_surface_v1_listener LAYER_LISTENER = {layer_configure, layer_closed};

void toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    view_of(data)->pending_width = width;
    view_of(data)->pending_height = height;
}

void toplevel_close(void* data, xdg_toplevel*) { view_of(data)->closed = true; }

const xdg_toplevel_listener TOPLEVEL_LISTENER = {toplevel_configure, toplevel_close, nullptr, nullptr};

void xdg_configure(void* data, xdg_surface* xdg, uint32_t serial) {
    View& v = *view_of(data);
    xdg_surface_ack_configure(xdg, serial);
    v.width = v.pending_width;
    v.height = v.pending_height;
    v.configured = true;
}

const xdg_surface_listener XDG_LISTENER = {xdg_configure};

// A toplevel draws at the scale of the output it last entered.
void surface_enter(void* data, wl_surface*, wl_output* output) {
    for (int i = 0; i < MAX_OUTPUTS; ++i)
        if (session.outputs[i].used && session.outputs[i].output == output) view_of(data)->entered = i;
}

void surface_leave(void*, wl_surface*, wl_output*) {}

const wl_surface_listener SURFACE_LISTENER = {surface_enter, surface_leave};

void frame_done(void* data, wl_callback* callback, uint32_t) {
    View& v = *view_of(data);
    wl_callback_destroy(callback);
    v.frame = nullptr;
    v.frame_due = true;
}

const wl_callback_listener FRAME_LISTENER = {frame_done};

void buffer_release(void* data, wl_buffer*) { static_cast<ViewBuffer*>(data)->busy = false; }

const wl_buffer_listener BUFFER_LISTENER = {buffer_release};

// ---- buffers ----------------------------------------------------------------------

void drop_buffers(View& v) {
    for (ViewBuffer& b : v.buffers) {
        if (b.buffer) wl_buffer_destroy(b.buffer);
        b.buffer = nullptr;
        b.busy = false;
    }
    if (v.memory) munmap(v.memory, v.memory_size);
    v.memory = nullptr;
    v.memory_size = 0;
    v.buffer_w = v.buffer_h = 0;
    v.shown = -1;
}

// A buffer too big for the machine's memory ends the saver with its line.
[[noreturn]] void no_memory(int w, int h, int code) {
    std::fprintf(stderr, "%s: cannot make %d x %d pixel buffers: %s\n", session.program, w, h, std::strerror(code));
    std::fflush(stderr);
    _exit(1);
}

// The buffers' pixels: XRGB8888 with its unused byte set, as an opaque
// alpha. Weston 10's pixman renderer reads that byte as alpha, and shows a
// pixel whose byte is 0 as nothing.
WindowFormat buffer_format() {
    WindowFormat f;
    window_format(0xFF0000u, 0xFF00u, 0xFFu, 32, false, &f);
    return f;
}

// The surface's buffers for w x h pixels at the scale, black, each with its
// record laid out; in one memfd, so that the compositor maps them once.
void make_buffers(View& v, int index, int w, int h, int scale, PictureScaling scaling) {
    drop_buffers(v);
    const std::size_t stride = static_cast<std::size_t>(w) * 4, one = stride * static_cast<std::size_t>(h);
    const int fd = memfd_create("lumidrift-saver", MFD_CLOEXEC);
    if (fd < 0) no_memory(w, h, errno);
    if (ftruncate(fd, static_cast<off_t>(one * VIEW_BUFFERS)) != 0) no_memory(w, h, errno);
    void* memory = mmap(nullptr, one * VIEW_BUFFERS, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) no_memory(w, h, errno);
    v.memory = static_cast<char*>(memory);
    v.memory_size = one * VIEW_BUFFERS;
    wl_shm_pool* pool = wl_shm_create_pool(session.shm, fd, static_cast<int32_t>(v.memory_size));
    close(fd);
    // Black all over once; from then on only what the frames light is written.
    const WindowFormat format = buffer_format();
    std::fill_n(reinterpret_cast<std::uint32_t*>(v.memory), v.memory_size / 4, window_pixel(0, format));
    const Layout l = layout_for(w, h, scaling);
    for (int i = 0; i < VIEW_BUFFERS; ++i) {
        ViewBuffer& b = v.buffers[i];
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one * i), w, h, static_cast<int32_t>(stride),
                                             WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(b.buffer, &BUFFER_LISTENER, &b);
        b.fresh = true;
        b.image = &images[index][i];
        char* data = v.memory + one * i + static_cast<std::size_t>(l.image_y) * stride +
                     static_cast<std::size_t>(l.image_x) * 4;
        begin_layout(*b.image, l, {data, l.image_w, l.image_h, static_cast<int>(stride)}, format, false);
    }
    wl_shm_pool_destroy(pool);
    v.buffer_w = w;
    v.buffer_h = h;
    v.buffer_scale = scale;
    wl_surface_set_buffer_scale(v.surface, scale);
    // Opaque all over: the compositor draws nothing under it.
    wl_region* opaque = wl_compositor_create_region(session.compositor);
    wl_region_add(opaque, 0, 0, w / scale, h / scale);
    wl_surface_set_opaque_region(v.surface, opaque);
    wl_region_destroy(opaque);
}

// ---- surfaces -----------------------------------------------------------------------

void make_view(View& v, int output, const ViewOptions& o) {
    v = {};
    v.used = true;
    v.output = output;
    v.entered = -1;
    v.shown = -1;
    v.frame_due = true;
    v.surface = wl_compositor_create_surface(session.compositor);
    wl_surface_add_listener(v.surface, &SURFACE_LISTENER, &v);
    if (output >= 0) {
        v.layer = zwlr_layer_shell_v1_get_layer_surface(
            session.layer_shell, v.surface, session.outputs[output].output,
            o.background ? ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "lumidrift");
        zwlr_layer_surface_v1_add_listener(v.layer, &LAYER_LISTENER, &v);
        zwlr_layer_surface_v1_set_anchor(v.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(v.layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(v.layer, -1);  // over panels too
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            v.layer, o.background ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                                  : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        v.xdg = xdg_wm_base_get_xdg_surface(session.wm_base, v.surface);
        xdg_surface_add_listener(v.xdg, &XDG_LISTENER, &v);
        v.toplevel = xdg_surface_get_toplevel(v.xdg);
        xdg_toplevel_add_listener(v.toplevel, &TOPLEVEL_LISTENER, &v);
        xdg_toplevel_set_title(v.toplevel, o.title);
        xdg_toplevel_set_app_id(v.toplevel, "lumidrift_saver");
        xdg_toplevel_set_fullscreen(v.toplevel, nullptr);
    }
    wl_surface_commit(v.surface);  // no buffer yet: asks for the first configure
}

void drop_view(View& v) {
    drop_buffers(v);
    if (v.frame) wl_callback_destroy(v.frame);
    if (v.layer) zwlr_layer_surface_v1_destroy(v.layer);
    if (v.toplevel) xdg_toplevel_destroy(v.toplevel);
    if (v.xdg) xdg_surface_destroy(v.xdg);
    if (v.surface) wl_surface_destroy(v.surface);
    v = {};
}

// The size in pixels a surface's buffers are to have, and their scale: its
// size at its output's scale. A toplevel the compositor left to choose its
// size takes its output's.
void wanted_size(const View& v, int* w, int* h, int* scale) {
    const int o = v.output >= 0 ? v.output : v.entered;
    const SessionOutput* out = o >= 0 && session.outputs[o].used ? &session.outputs[o] : nullptr;
    *scale = out ? out->scale : 1;
    *w = v.width * *scale;
    *h = v.height * *scale;
    if ((*w <= 0 || *h <= 0) && out) {
        *w = out->width;
        *h = out->height;
    }
}

}  // namespace

bool sync_views(const ViewOptions& o) {
    bool remade = false;
    for (int i = 0; i < MAX_OUTPUTS; ++i) {
        View& v = views[i];
        const SessionOutput& out = session.outputs[i];
        if (out.used && out.gone) {
            // Its surface goes with it; a toplevel stays, at the scale it has.
            if (v.used && v.output == i) drop_view(v);
            for (View& other : views)
                if (other.entered == i) other.entered = -1;
            forget_output(i);
        }
        if (session.layer_shell && !v.used && out.used && out.known) make_view(v, i, o);
        if (!v.used || !v.configured) continue;
        int w, h, scale;
        wanted_size(v, &w, &h, &scale);
        if (w <= 0 || h <= 0 || (w == v.buffer_w && h == v.buffer_h && scale == v.buffer_scale)) continue;
        make_buffers(v, i, w, h, scale, o.scaling);
        v.owes_held = true;
        remade = true;
    }
    if (!session.layer_shell && !views[0].used) make_view(views[0], -1, o);
    return remade;
}

int free_buffer(const View& v) {
    if (!v.used || !v.configured || !v.frame_due || !v.memory) return -1;
    for (int i = 0; i < VIEW_BUFFERS; ++i)
        if (!v.buffers[i].busy && i != v.shown) return i;
    return -1;
}

void commit_buffer(View& v, int index) {
    ViewBuffer& b = v.buffers[index];
    wl_surface_attach(v.surface, b.buffer, 0, 0);
    if (b.fresh) {
        wl_surface_damage_buffer(v.surface, 0, 0, v.buffer_w, v.buffer_h);
    } else {
        for (const int i : {index, v.shown}) {
            if (i < 0) continue;
            const WindowRect& r = v.buffers[i].image->changed;
            if (r.w > 0 && r.h > 0) wl_surface_damage_buffer(v.surface, r.x, r.y, r.w, r.h);
        }
    }
    v.frame = wl_surface_frame(v.surface);
    wl_callback_add_listener(v.frame, &FRAME_LISTENER, &v);
    wl_surface_commit(v.surface);
    b.busy = true;
    b.fresh = false;
    v.frame_due = false;
    v.shown = index;
}

bool view_closed() {
    for (const View& v : views)
        if (v.used && v.closed && (v.output < 0 || !session.outputs[v.output].gone)) return true;
    return false;
}

bool any_view() {
    for (const View& v : views)
        if (v.used) return true;
    return false;
}

void drop_views() {
    for (View& v : views)
        if (v.used) drop_view(v);
}
