// SPDX-License-Identifier: Zlib
#include "x_session.h"

#include "ending_signals.h"
#include "process_end.h"
#include "x_fills.h"
#include "x_text.h"
#include "x_visual.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Session {
    const char* program;  // the name messages begin with
    Display* display;
    Window window;
    bool own;  // the window is the saver's own
    Visual* visual;
    int depth;
    WindowFormat format;
    GC gc;
    GC fill_gc;           // the colour of the blocks being filled
    XText text;           // the frame rate's line
    Cursor blank_cursor;
    Atom wm_protocols, wm_delete_window;
    bool shm_possible;  // the server has MIT-SHM and attaching has not failed
    WindowState window_state;
    // A shared image keeps a pointer to its segment's record, so the record
    // of the image being replaced and that of its successor live side by
    // side: slot is the present image's, and each slot's image and whether
    // it is shared are beside its record.
    XImage* image[2];
    XShmSegmentInfo shm[2];
    bool shared[2];
    int slot;
};

Session session;

// A request whose failure is an answer rather than a fault (does the window
// exist, may the server attach the segment) is made with the trap set: the
// error handler then records the error code instead of acting on it.
struct ErrorTrap {
    bool active;
    int code;
};
ErrorTrap trap;

// ---- X errors ---------------------------------------------------------------

int on_x_error(Display* display, XErrorEvent* e) {
    if (trap.active) {
        trap.code = e->error_code;
        return 0;
    }
    // The owner destroyed the window while a request to it was on its way:
    // the run ends as it does on the DestroyNotify that follows.
    if (e->resourceid == session.window && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
        session.window_state.gone = true;
        return 0;
    }
    char text[120];
    XGetErrorText(display, e->error_code, text, sizeof text);
    fail_now("the X server refused a request (%s, request %d.%d)", text, e->request_code, e->minor_code);
}

int on_x_connection_lost(Display*) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s: the connection to the X display was lost\n",
                                session.program);
    end_with_line(line, n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line - 1), 1);
}

// Makes every request queued so far and gives the error code one of them
// earned, 0 if none: for use with the trap set.
int sync_trapped() {
    XSync(session.display, False);
    const int code = trap.code;
    trap.code = 0;
    return code;
}

// ---- the window ---------------------------------------------------------------

void make_own_window() {
    Display* d = session.display;
    const int s = DefaultScreen(d);
    XSetWindowAttributes a = {};
    a.background_pixel = session.format.alpha;  // black, opaque on a depth-32 visual
    a.border_pixel = session.format.alpha;
    a.event_mask = KeyPressMask | StructureNotifyMask;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    // A visual other than the root's needs a colour map of its own, or the
    // server refuses the window.
    if (session.visual != DefaultVisual(d, s)) {
        a.colormap = XCreateColormap(d, RootWindow(d, s), session.visual, AllocNone);
        mask |= CWColormap;
    }
    session.window = XCreateWindow(d, RootWindow(d, s), 0, 0, SCREEN_W, SCREEN_H, 0, session.depth, InputOutput,
                                   session.visual, mask, &a);
    session.window_state.w = SCREEN_W;
    session.window_state.h = SCREEN_H;
    session.wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    session.wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, session.window, &session.wm_delete_window, 1);
    // The instance is the program's name, the class the same capitalised,
    // as window managers and taskbars expect.
    char name[] = "lumidrift_saver";
    char class_name[] = "Lumidrift_saver";
    XClassHint hint = {name, class_name};
    XSetClassHint(d, session.window, &hint);
    // No cursor over the picture.
    char none = 0;
    const Pixmap empty = XCreateBitmapFromData(d, session.window, &none, 1, 1);
    XColor black = {};
    session.blank_cursor = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    XFreePixmap(d, empty);
    XDefineCursor(d, session.window, session.blank_cursor);
}

// The title of the saver's own window.
void set_title(const char* title) {
    Display* d = session.display;
    XStoreName(d, session.window, title);
    XSetIconName(d, session.window, title);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(d, session.window, XInternAtom(d, property, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
}

// ---- images -------------------------------------------------------------------

void free_image(int slot) {
    XImage*& image = session.image[slot];
    if (!image) return;
    if (session.shared[slot]) {
        XShmDetach(session.display, &session.shm[slot]);
        shmdt(session.shm[slot].shmaddr);
        image->data = nullptr;  // not XDestroyImage's to free
        session.shared[slot] = false;
    }
    XDestroyImage(image);  // frees the data of an image in process memory
    image = nullptr;
}

// An image in shared memory, or null. The segment is marked for removal
// once both sides have attached, so it goes with the last of them, whichever
// way the process ends; until then the ending signals wait.
XImage* shared_image(int w, int h, XShmSegmentInfo* shm) {
    XImage* image = XShmCreateImage(session.display, session.visual, static_cast<unsigned>(session.depth),
                                    ZPixmap, nullptr, shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return nullptr;
    const sigset_t former = block_ending_signals();
    shm->shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    void* memory = shm->shmid >= 0 ? shmat(shm->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    // Marked for removal before the server attaches: Linux lets it attach
    // still, and nothing is left behind if the process ends meanwhile. A
    // system that does not refuses the attach, and the saver does without.
    if (shm->shmid >= 0) shmctl(shm->shmid, IPC_RMID, nullptr);
    restore_signal_mask(former);
    if (memory == reinterpret_cast<void*>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    shm->shmaddr = image->data = static_cast<char*>(memory);
    shm->readOnly = False;
    trap = {true, 0};
    XShmAttach(session.display, shm);
    const int refused = sync_trapped();
    trap.active = false;
    if (refused) {
        // A server on another machine, say: images go by the connection.
        shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        session.shm_possible = false;
        return nullptr;
    }
    return image;
}

XImage* local_image(int w, int h) {
    XImage* image = XCreateImage(session.display, session.visual, static_cast<unsigned>(session.depth), ZPixmap,
                                 0, nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * h));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// Closes what open_x_session opened and gives its result.
SaverOpen close_with(SaverOpen result) {
    if (session.display) XCloseDisplay(session.display);
    session.display = nullptr;
    return result;
}

}  // namespace

[[noreturn]] void fail_now(const char* format, ...) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%s: ", session.program);
    va_list args;
    va_start(args, format);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof line) {
        const int m = std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n), format, args);
        if (m > 0) n += m;
    }
    va_end(args);
    std::size_t length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line - 2);
    line[length++] = '\n';
    end_with_line(line, length, 1);
}

SaverOpen open_x_session(const char* program, SaverTargetKind target, unsigned long window, char* error,
                         std::size_t error_size) {
    session = {};
    session.program = program;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::snprintf(error, error_size, "cannot open display '%s'", XDisplayName(nullptr));
        return SAVER_FAILED;
    }
    session.display = d;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_connection_lost);
    const int s = DefaultScreen(d);

    if (target == SAVER_OWN_WINDOW) {
        session.own = true;
        if (!choose_own_visual(d, s, &session.visual, &session.depth, &session.format)) {
            std::snprintf(error, error_size,
                          "the screen has no visual the saver draws on (its default is %d-bit %s): it draws "
                          "only on TrueColor of depth 24 or 32, 8 bits a colour",
                          session.depth, visual_class_name(session.visual->c_class));
            return close_with(SAVER_FAILED);
        }
    } else {
        session.window = target == SAVER_ROOT ? RootWindow(d, s) : static_cast<Window>(window);
        // The window's size, moves and end, and its exposures for the black
        // around the picture: none of these is a selection only one client
        // may hold, so the window's owner keeps its own.
        XWindowAttributes a;
        trap = {true, 0};
        XSelectInput(d, session.window, StructureNotifyMask | ExposureMask);
        const Status got = XGetWindowAttributes(d, session.window, &a);
        const int refused = sync_trapped();
        trap.active = false;
        if (!got || refused) {
            std::snprintf(error, error_size, "there is no window 0x%lx on display '%s'", window,
                          DisplayString(d));
            return close_with(SAVER_NO_WINDOW);
        }
        const unsigned long id = static_cast<unsigned long>(session.window);
        if (a.c_class == InputOnly) {
            std::snprintf(error, error_size,
                          "window 0x%lx is InputOnly: it takes input but shows no pixels to draw on", id);
            return close_with(SAVER_FAILED);
        }
        session.visual = a.visual;
        session.depth = a.depth;
        session.window_state.w = a.width;
        session.window_state.h = a.height;
        if (!read_window_format(d, session.visual, session.depth, &session.format)) {
            std::snprintf(error, error_size,
                          "window 0x%lx is %d-bit %s: the saver draws only on TrueColor of depth 24 or 32, 8 "
                          "bits a colour",
                          id, session.depth, visual_class_name(session.visual->c_class));
            return close_with(SAVER_FAILED);
        }
    }
    // Asked of the server's list first: XShmQueryVersion alone has Xlib
    // print a line of its own when the extension is missing.
    int opcode, event, first_error, major, minor;
    Bool pixmaps;
    session.shm_possible = XQueryExtension(d, "MIT-SHM", &opcode, &event, &first_error) &&
                           XShmQueryVersion(d, &major, &minor, &pixmaps) == True;
    return SAVER_OPENED;
}

const WindowFormat& session_format() { return session.format; }

void open_window(const char* caption, bool text) {
    Display* d = session.display;
    if (session.own) {
        make_own_window();
        set_title(caption);
        XMapWindow(d, session.window);
    }
    XGCValues v = {};
    v.foreground = session.format.alpha;  // black
    v.graphics_exposures = False;
    session.gc = XCreateGC(d, session.window, GCForeground | GCGraphicsExposures, &v);
    session.fill_gc = XCreateGC(d, session.window, GCForeground | GCGraphicsExposures, &v);
    if (text) open_text(session.text, d, session.window, session.visual, session.depth, session.format);
}

void draw_text(const char* line) {
    draw_text_line(session.text, session.display, session.window, session.window_state.h, line);
}

const WindowState& read_events() {
    Display* d = session.display;
    WindowState& w = session.window_state;
    while (!w.gone && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case ConfigureNotify:
            if (e.xconfigure.window == session.window) {
                w.w = e.xconfigure.width;
                w.h = e.xconfigure.height;
            }
            break;
        case Expose:
            if (e.xexpose.window == session.window && e.xexpose.count == 0) w.exposed = true;
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == session.window) w.gone = true;
            break;
        case KeyPress:
            if (session.own) w.ending = true;
            break;
        case ClientMessage:
            if (session.own && e.xclient.message_type == session.wm_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == session.wm_delete_window)
                w.ending = true;
            break;
        default: break;
        }
    }
    return w;
}

const WindowState& window_state() { return session.window_state; }

const WindowState& wait_for_events() {
    if (!session.window_state.gone && XPending(session.display) == 0) {
        pollfd connection = {ConnectionNumber(session.display), POLLIN, 0};
        while (poll(&connection, 1, -1) < 0 && errno == EINTR) {
        }
    }
    return read_events();
}

ImageMemory new_image(int w, int h, bool* shared) {
    const int slot = 1 - session.slot;
    free_image(slot);
    session.shm[slot] = {};
    XImage* image = session.shm_possible ? shared_image(w, h, &session.shm[slot]) : nullptr;
    *shared = image != nullptr;
    if (!image) image = local_image(w, h);
    if (!image) fail_now("no memory for a %d x %d picture", w, h);
    session.image[slot] = image;
    session.shared[slot] = *shared;
    return {image->data, image->width, image->height, image->bytes_per_line};
}

void use_new_image() {
    free_image(session.slot);
    session.slot = 1 - session.slot;
}

void put_image(int x, int y) {
    XImage* image = session.image[session.slot];
    const unsigned w = static_cast<unsigned>(image->width), h = static_cast<unsigned>(image->height);
    if (session.shared[session.slot])
        XShmPutImage(session.display, session.window, session.gc, image, 0, 0, x, y, w, h, False);
    else
        XPutImage(session.display, session.window, session.gc, image, 0, 0, x, y, w, h);
    // The server has drawn the image once this returns, so the next frame
    // may go into the same memory; a destroyed window has told by now.
    XSync(session.display, False);
}

void fill_changed_blocks(const WindowImage& image) {
    fill_blocks(session.display, session.window, session.gc, session.fill_gc, image);
    XSync(session.display, False);
}

void paint_around(int x, int y, int w, int h) {
    const int window_w = session.window_state.w, window_h = session.window_state.h;
    const int right = x + w, bottom = y + h;
    XRectangle bands[4];
    int n = 0;
    auto band = [&](int bx, int by, int bw, int bh) {
        if (bw > 0 && bh > 0)
            bands[n++] = {static_cast<short>(bx), static_cast<short>(by), static_cast<unsigned short>(bw),
                          static_cast<unsigned short>(bh)};
    };
    band(0, 0, window_w, y);
    band(0, bottom, window_w, window_h - bottom);
    band(0, y, x, h);
    band(right, y, window_w - right, h);
    if (n > 0) XFillRectangles(session.display, session.window, session.gc, bands, n);
    session.window_state.exposed = false;
}

// Closing the connection lets the server drop the window, the images and the
// segments' attachments; nothing else is held.
void close_x_session() {
    XCloseDisplay(session.display);
    session.display = nullptr;
}
