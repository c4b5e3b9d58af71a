// SPDX-License-Identifier: Zlib
// The screensaver's platform: the shell's 800 x 600 picture put into an X
// window with Xlib, through MIT-SHM where the server offers it.
#include "platform_saver.h"

#include "process_end.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The largest whole factor the picture is drawn at: 6400 x 4800, past an
// 8K screen. A bigger window gets this factor, centred on black, so that the
// picture's memory stays bounded (123 MB at most) whatever size a window
// claims.
constexpr int MAX_SCALE = 8;

// ---- the picture the effects draw on ----------------------------------------

// The shell's screen: 800 x 600, 32 bits, red at bit 16, green at 8, blue at
// 0, the demos' display format. Its pixels are this static picture, or, when
// the window takes that very format at 1x through shared memory, the shared
// image itself: a flip then copies nothing.
Uint32 picture[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

// ---- the run's state ------------------------------------------------------

// How the window's pixels are made from the picture's 0x00RRGGBB words.
struct WindowFormat {
    int red_shift, green_shift, blue_shift;  // where each 8-bit channel goes
    Uint32 alpha;  // bits set in every pixel: a depth-32 visual's opaque alpha
    bool swap;     // the server's image byte order is not this machine's
    bool same;     // the window's pixel is the picture's word as it is
};

// Where the picture lands in the window, and how it is scaled.
struct Layout {
    int window_w, window_h;  // the window's size this layout was made for
    int scale;               // the whole factor, or 0 when shrunk to fit
    int x, y, w, h;          // the picture's place and size in the window
};

struct SaverState {
    SaverRun run;
    Display* display;
    Window window;
    bool own;  // the window is the saver's own
    Visual* visual;
    int depth;
    WindowFormat format;
    GC gc;
    Cursor blank_cursor;
    Atom wm_protocols, wm_delete_window;
    bool shm_possible;  // the server has MIT-SHM and attaching has not failed
    int window_w, window_h;  // the window's size as last reported
    Layout layout;           // the layout of the image, once there is one
    XImage* image;           // the picture as the window shows it
    // A shared image keeps a pointer to its segment's record, so the record
    // of the image being replaced and that of its successor live side by
    // side: slot is the present image's.
    XShmSegmentInfo shm[2];
    int slot;
    bool shm_attached;       // the image lives in shared memory
    bool exposed;            // the black around the picture needs painting again
    bool window_gone;        // destroyed by its owner
    bool ending;             // a key press or the close button in its own window
    Uint32 flips;
    timespec start;          // of the millisecond clock
};

SaverState state;

// A request whose failure is an answer rather than a fault (does the window
// exist, may the server attach the segment) is made with the trap set: the
// error handler then records the error code instead of acting on it.
struct ErrorTrap {
    bool active;
    int code;
};
ErrorTrap trap;

// ---- ending at once ---------------------------------------------------------

[[noreturn]] void fail_now(const char* format, ...) {
    char line[256];
    int n = std::snprintf(line, sizeof line, "%s: ", state.run.program);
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

// The daemon ends a saver with SIGTERM, a terminal with SIGINT or SIGHUP.
// The saver writes nothing and holds nothing that outlives the process (the
// shared segment is marked for removal as soon as it is made), so the end is
// immediate, wherever the main line is, even inside an Xlib call waiting on
// a server that no longer answers.
void end_quietly(int) { _exit(0); }

void set_signal_dispositions() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) set_signal(s, end_quietly);
    // A write to a closed connection fails instead of ending the process
    // without a word; Xlib's I/O error handler then tells.
    set_signal(SIGPIPE, SIG_IGN);
    sigset_t ends;
    sigemptyset(&ends);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&ends, s);
    sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}

// ---- X errors ---------------------------------------------------------------

int on_x_error(Display* display, XErrorEvent* e) {
    if (trap.active) {
        trap.code = e->error_code;
        return 0;
    }
    // The owner destroyed the window while a request to it was on its way:
    // the run ends as it does on the DestroyNotify that follows.
    if (e->resourceid == state.window && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
        state.window_gone = true;
        return 0;
    }
    char text[120];
    XGetErrorText(display, e->error_code, text, sizeof text);
    fail_now("the X server refused a request (%s, request %d.%d)", text, e->request_code,
             e->minor_code);
}

int on_x_connection_lost(Display*) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s: the connection to the X display was lost\n",
                                state.run.program);
    end_with_line(line, n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof line - 1), 1);
}

// Makes every request queued so far and gives the error code one of them
// earned, 0 if none: for use with the trap set.
int sync_trapped() {
    XSync(state.display, False);
    const int code = trap.code;
    trap.code = 0;
    return code;
}

// ---- the window's format ----------------------------------------------------

// The shift of an 8-bit channel mask, or -1 if the mask is not 8 adjacent bits.
int channel_shift(unsigned long mask) {
    if (mask == 0) return -1;
    int shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    return (mask >> shift) == 0xFFu ? shift : -1;
}

const char* visual_class_name(int c) {
    switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "unknown";
    }
}

// 32 bits per pixel in the server's images of this depth.
bool images_of_32_bits(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return found;
}

// Fills in the format from the visual, or gives false if the saver cannot
// draw on it.
bool read_window_format(Display* display, Visual* visual, int depth, WindowFormat* f) {
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
    f->red_shift = channel_shift(visual->red_mask);
    f->green_shift = channel_shift(visual->green_mask);
    f->blue_shift = channel_shift(visual->blue_mask);
    if (f->red_shift < 0 || f->green_shift < 0 || f->blue_shift < 0) return false;
    if (!images_of_32_bits(display, depth)) return false;
    const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
    f->alpha = depth == 32 ? static_cast<Uint32>(~colours) : 0u;
    const int host_order = (std::endian::native == std::endian::little) ? LSBFirst : MSBFirst;
    f->swap = ImageByteOrder(display) != host_order;
    f->same = f->red_shift == 16 && f->green_shift == 8 && f->blue_shift == 0 && f->alpha == 0 &&
              !f->swap;
    return true;
}

inline Uint32 window_pixel(Uint32 word, const WindowFormat& f) {
    if (f.same) return word;
    const Uint32 v = (((word >> 16) & 0xFFu) << f.red_shift) | (((word >> 8) & 0xFFu) << f.green_shift) |
                     ((word & 0xFFu) << f.blue_shift) | f.alpha;
    return f.swap ? __builtin_bswap32(v) : v;
}

// The brighter of two picture words, channel by channel.
inline Uint32 brighter(Uint32 a, Uint32 b) {
    return std::max(a & 0xFF0000u, b & 0xFF0000u) | std::max(a & 0xFF00u, b & 0xFF00u) |
           std::max(a & 0xFFu, b & 0xFFu);
}

// ---- the image --------------------------------------------------------------

// Shrunk to fit, window column c of the picture covers picture columns
// column_start[c] to column_start[c + 1] - 1, and likewise for rows: every
// picture pixel falls in exactly one block, none is dropped. column_of and
// row_of give each picture column's and row's window column and row.
int column_start[SCREEN_W + 1];
int row_start[SCREEN_H + 1];
int column_of[SCREEN_W];
int row_of[SCREEN_H];

// A frame is a few thousand lit pixels on black, so a flip puts only those
// into the image, and makes black again only those the last flip lit:
// picture pixel indices when the picture is enlarged, window pixel indices
// when it is shrunk. The image is black all over when it is made.
Uint32 lit[SCREEN_W * SCREEN_H];
int lit_count;
// Shrunk, the brightest picture word so far of each window pixel, in the
// picture's own format (window column + row * the picture's width).
Uint32 brightest[SCREEN_W * SCREEN_H];

Layout layout_for(int window_w, int window_h) {
    Layout l = {window_w, window_h, 0, 0, 0, 0, 0};
    if (window_w >= SCREEN_W && window_h >= SCREEN_H) {
        l.scale = std::min({window_w / SCREEN_W, window_h / SCREEN_H, MAX_SCALE});
        l.w = SCREEN_W * l.scale;
        l.h = SCREEN_H * l.scale;
    } else if (static_cast<long>(window_w) * SCREEN_H <= static_cast<long>(window_h) * SCREEN_W) {
        l.w = window_w;  // the width decides
        l.h = std::max(1, static_cast<int>(static_cast<long>(window_w) * SCREEN_H / SCREEN_W));
    } else {
        l.h = window_h;
        l.w = std::max(1, static_cast<int>(static_cast<long>(window_h) * SCREEN_W / SCREEN_H));
    }
    l.x = (window_w - l.w) / 2;
    l.y = (window_h - l.h) / 2;
    return l;
}

// The picture's pixels are the shared image's own.
bool drawing_in_image() { return state.image && screen.pixels != picture; }

void free_image() {
    if (!state.image) return;
    if (state.shm_attached) {
        XShmDetach(state.display, &state.shm[state.slot]);
        shmdt(state.shm[state.slot].shmaddr);
        state.image->data = nullptr;  // not XDestroyImage's to free
        state.shm_attached = false;
    }
    XDestroyImage(state.image);  // frees the data of an image in process memory
    state.image = nullptr;
}

// An image in shared memory, or null. The segment is marked for removal
// once both sides have attached, so it goes with the last of them, whichever
// way the process ends; until then the ending signals wait.
XImage* shared_image(int w, int h, XShmSegmentInfo* shm) {
    XImage* image = XShmCreateImage(state.display, state.visual, static_cast<unsigned>(state.depth),
                                    ZPixmap, nullptr, shm, static_cast<unsigned>(w),
                                    static_cast<unsigned>(h));
    if (!image) return nullptr;
    sigset_t ends, former;
    sigemptyset(&ends);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ends, s);
    sigprocmask(SIG_BLOCK, &ends, &former);
    shm->shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    void* memory = shm->shmid >= 0 ? shmat(shm->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    // Marked for removal before the server attaches: Linux lets it attach
    // still, and nothing is left behind if the process ends meanwhile. A
    // system that does not refuses the attach, and the saver does without.
    if (shm->shmid >= 0) shmctl(shm->shmid, IPC_RMID, nullptr);
    sigprocmask(SIG_SETMASK, &former, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    shm->shmaddr = image->data = static_cast<char*>(memory);
    shm->readOnly = False;
    trap = {true, 0};
    XShmAttach(state.display, shm);
    const int refused = sync_trapped();
    trap.active = false;
    if (refused) {
        // A server on another machine, say: images go by the connection.
        shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        state.shm_possible = false;
        return nullptr;
    }
    return image;
}

XImage* local_image(int w, int h) {
    XImage* image = XCreateImage(state.display, state.visual, static_cast<unsigned>(state.depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * h));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

// Paints the window black around the picture.
void paint_surround() {
    const Layout& l = state.layout;
    const int right = l.x + l.w, bottom = l.y + l.h;
    XRectangle bands[4];
    int n = 0;
    auto band = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            bands[n++] = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                          static_cast<unsigned short>(h)};
    };
    band(0, 0, l.window_w, l.y);
    band(0, bottom, l.window_w, l.window_h - bottom);
    band(0, l.y, l.x, l.h);
    band(right, l.y, l.window_w - right, l.h);
    if (n > 0) XFillRectangles(state.display, state.window, state.gc, bands, n);
    state.exposed = false;
}

void blacken_image();

// Makes the image for the window's present size, keeping the frame drawn
// so far. Runs when the size changes, never otherwise.
void relayout() {
    const Layout l = layout_for(state.window_w, state.window_h);
    const int slot = 1 - state.slot;
    state.shm[slot] = {};
    XImage* image = state.shm_possible ? shared_image(l.w, l.h, &state.shm[slot]) : nullptr;
    const bool shared = image != nullptr;
    if (!image) image = local_image(l.w, l.h);
    if (!image) fail_now("no memory for a %d x %d picture", l.w, l.h);

    // The frame just drawn moves to wherever the next ones are drawn: into
    // the shared image itself when the window takes the picture's own
    // format at 1x, so that a flip copies nothing.
    const char* const drawn = static_cast<const char*>(screen.pixels);
    const int drawn_pitch = screen.pitch;
    const bool in_image = shared && l.scale == 1 && state.format.same;
    char* const next = in_image ? image->data : reinterpret_cast<char*>(picture);
    const int next_pitch = in_image ? image->bytes_per_line : SCREEN_W * 4;
    if (next != drawn)
        for (int y = 0; y < SCREEN_H; ++y)
            std::memcpy(next + static_cast<long>(y) * next_pitch, drawn + static_cast<long>(y) * drawn_pitch,
                        SCREEN_W * 4);
    screen.pixels = next;
    screen.pitch = next_pitch;

    free_image();  // the former one, which the frame may have been drawn in
    state.image = image;
    state.slot = slot;
    state.shm_attached = shared;
    state.layout = l;
    if (l.scale == 0) {
        for (int c = 0; c <= l.w; ++c) column_start[c] = c * SCREEN_W / l.w;
        for (int r = 0; r <= l.h; ++r) row_start[r] = r * SCREEN_H / l.h;
        for (int c = 0; c < l.w; ++c)
            for (int x = column_start[c]; x < column_start[c + 1]; ++x) column_of[x] = c;
        for (int r = 0; r < l.h; ++r)
            for (int y = row_start[r]; y < row_start[r + 1]; ++y) row_of[y] = r;
    }
    if (!in_image) blacken_image();
    paint_surround();
}

// ---- a flip's work: the picture into the image ------------------------------

Uint32* image_row(int y) {
    return reinterpret_cast<Uint32*>(state.image->data + static_cast<long>(y) * state.image->bytes_per_line);
}

Uint32 black_pixel() { return window_pixel(0, state.format); }

void blacken_image() {
    const Uint32 black = black_pixel();
    for (int y = 0; y < state.image->height; ++y) std::fill_n(image_row(y), state.image->width, black);
    std::fill_n(brightest, SCREEN_W * SCREEN_H, 0u);
    lit_count = 0;
}

// Calls plot(x, y, word) for every lit picture pixel, in order, and leaves
// the picture black: this pass reads every pixel, so it clears the few lit
// ones as it goes, and the picture is black for the next frame at no cost. A row is looked at eight pixels at a time: nearly all of them
// are black.
static_assert(SCREEN_W % 8 == 0);
template <typename Plot>
void take_lit_pixels(Plot plot) {
    for (int y = 0; y < SCREEN_H; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<char*>(screen.pixels) + static_cast<long>(y) * screen.pitch);
        for (int x = 0; x < SCREEN_W; x += 8) {
            std::uint64_t a, b, c, d;
            std::memcpy(&a, row + x, 8);
            std::memcpy(&b, row + x + 2, 8);
            std::memcpy(&c, row + x + 4, 8);
            std::memcpy(&d, row + x + 6, 8);
            if ((a | b | c | d) == 0) continue;
            for (int i = x; i < x + 8; ++i)
                if (row[i] & 0xFFFFFFu) plot(i, y, row[i]);
            std::fill_n(row + x, 8, 0u);
        }
    }
}

void fill_block(int x, int y, int k, Uint32 v) {
    for (int j = 0; j < k; ++j) std::fill_n(image_row(y * k + j) + x * k, k, v);
}

// Each picture pixel a k x k block.
void enlarge(int k) {
    const WindowFormat f = state.format;
    const Uint32 black = black_pixel();
    for (int i = 0; i < lit_count; ++i) fill_block(static_cast<int>(lit[i] % SCREEN_W), static_cast<int>(lit[i] / SCREEN_W), k, black);
    lit_count = 0;
    take_lit_pixels([&](int x, int y, Uint32 word) {
        fill_block(x, y, k, window_pixel(word, f));
        lit[lit_count++] = static_cast<Uint32>(y * SCREEN_W + x);
    });
}

// Each window pixel the brightest of the picture pixels it covers.
void shrink() {
    const WindowFormat f = state.format;
    const int w = state.layout.w;
    const Uint32 black = black_pixel();
    for (int i = 0; i < lit_count; ++i) {
        brightest[lit[i]] = 0;
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = black;
    }
    lit_count = 0;
    take_lit_pixels([&](int x, int y, Uint32 word) {
        const Uint32 at = static_cast<Uint32>(row_of[y] * w + column_of[x]);
        if (brightest[at] == 0) lit[lit_count++] = at;
        brightest[at] = brighter(brightest[at], word);
    });
    for (int i = 0; i < lit_count; ++i)
        image_row(static_cast<int>(lit[i]) / w)[lit[i] % w] = window_pixel(brightest[lit[i]], f);
}

// ---- the platform's calls ---------------------------------------------------

time_t saver_clock() { return std::time(nullptr); }
unsigned saver_seed() { return state.run.seed; }

void make_own_window() {
    Display* d = state.display;
    const int s = DefaultScreen(d);
    XSetWindowAttributes a = {};
    a.background_pixel = 0;  // black on the default TrueColor visual
    a.event_mask = KeyPressMask | StructureNotifyMask;
    state.window = XCreateWindow(d, RootWindow(d, s), 0, 0, SCREEN_W, SCREEN_H, 0, state.depth, InputOutput,
                                 state.visual, CWBackPixel | CWEventMask, &a);
    state.window_w = SCREEN_W;
    state.window_h = SCREEN_H;
    state.wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    state.wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, state.window, &state.wm_delete_window, 1);
    char name[] = "lumidrift_saver";
    XClassHint hint = {name, name};
    XSetClassHint(d, state.window, &hint);
    // No cursor over the picture.
    char none = 0;
    const Pixmap empty = XCreateBitmapFromData(d, state.window, &none, 1, 1);
    XColor black = {};
    state.blank_cursor = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    XFreePixmap(d, empty);
    XDefineCursor(d, state.window, state.blank_cursor);
}

// The title of the saver's own window.
void set_title(const char* title) {
    Display* d = state.display;
    XStoreName(d, state.window, title);
    XSetIconName(d, state.window, title);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(d, state.window, XInternAtom(d, property, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
}

// The window that open_saver checked, or one of the saver's own, titled with
// the caption and mapped; someone else's window keeps its title and cursor.
SDL_Surface* saver_open(const char* caption) {
    if (state.own) {
        make_own_window();
        set_title(caption);
        XMapWindow(state.display, state.window);
    }
    XGCValues v = {};
    v.foreground = state.format.alpha;  // black
    v.graphics_exposures = False;
    state.gc = XCreateGC(state.display, state.window, GCForeground | GCGraphicsExposures, &v);
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool saver_quit_requested() {
    Display* d = state.display;
    while (!state.window_gone && XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case ConfigureNotify:
            if (e.xconfigure.window == state.window) {
                state.window_w = e.xconfigure.width;
                state.window_h = e.xconfigure.height;
            }
            break;
        case Expose:
            if (e.xexpose.window == state.window && e.xexpose.count == 0) state.exposed = true;
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == state.window) state.window_gone = true;
            break;
        case KeyPress:
            if (state.own) state.ending = true;
            break;
        case ClientMessage:
            if (state.own && e.xclient.message_type == state.wm_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == state.wm_delete_window)
                state.ending = true;
            break;
        default: break;
        }
    }
    return state.window_gone || state.ending || (state.run.frames && state.flips >= state.run.frames);
}

Uint32 saver_ticks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ms = (now.tv_sec - state.start.tv_sec) * 1000LL + (now.tv_nsec - state.start.tv_nsec) / 1000000;
    return static_cast<Uint32>(ms);
}

void saver_wait(Uint32 ms) {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

void clear_picture() {
    for (int y = 0; y < SCREEN_H; ++y)
        std::memset(static_cast<char*>(screen.pixels) + static_cast<long>(y) * screen.pitch, 0, SCREEN_W * 4);
}

// Puts the picture into the window, and leaves it black: the pass that finds
// its lit pixels blackens them as it goes, and a picture drawn in the shared
// image itself is cleared once the server has drawn it.
void saver_present(SDL_Surface*) {
    if (state.window_gone) {
        clear_picture();
        return;
    }
    if (!state.image || state.layout.window_w != state.window_w || state.layout.window_h != state.window_h)
        relayout();
    else if (state.exposed)
        paint_surround();
    const Layout& l = state.layout;
    if (l.scale == 0) shrink();
    else if (!drawing_in_image()) enlarge(l.scale);
    if (state.shm_attached)
        XShmPutImage(state.display, state.window, state.gc, state.image, 0, 0, l.x, l.y,
                     static_cast<unsigned>(l.w), static_cast<unsigned>(l.h), False);
    else
        XPutImage(state.display, state.window, state.gc, state.image, 0, 0, l.x, l.y,
                  static_cast<unsigned>(l.w), static_cast<unsigned>(l.h));
    // The server has drawn the image once this returns, so the next frame
    // may go into the same memory; a destroyed window has told by now.
    XSync(state.display, False);
    ++state.flips;
    if (drawing_in_image()) clear_picture();
}

// Closing the connection lets the server drop the window, the image and the
// segment's attachment; nothing else is held.
void saver_close() {
    XCloseDisplay(state.display);
    state.display = nullptr;
}

// Closes what open_saver opened and gives its result.
SaverOpen close_with(SaverOpen result) {
    if (state.display) XCloseDisplay(state.display);
    state.display = nullptr;
    return result;
}

}  // namespace

SaverOpen open_saver(const SaverRun& run, char* error, std::size_t error_size) {
    state = {};
    state.run = run;
    set_signal_dispositions();

    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::snprintf(error, error_size, "cannot open display '%s'", XDisplayName(nullptr));
        return SAVER_FAILED;
    }
    state.display = d;
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_connection_lost);
    const int s = DefaultScreen(d);

    char what[64] = "the default visual";
    if (run.target == SAVER_OWN_WINDOW) {
        state.own = true;
        state.visual = DefaultVisual(d, s);
        state.depth = DefaultDepth(d, s);
    } else {
        state.window = run.target == SAVER_ROOT ? RootWindow(d, s) : static_cast<Window>(run.window);
        std::snprintf(what, sizeof what, "window 0x%lx", static_cast<unsigned long>(state.window));
        // The window's size, moves and end, and its exposures for the black
        // around the picture: none of these is a selection only one client
        // may hold, so the window's owner keeps its own.
        XWindowAttributes a;
        trap = {true, 0};
        XSelectInput(d, state.window, StructureNotifyMask | ExposureMask);
        const Status got = XGetWindowAttributes(d, state.window, &a);
        const int refused = sync_trapped();
        trap.active = false;
        if (!got || refused) {
            std::snprintf(error, error_size, "there is no window 0x%lx on display '%s'", run.window,
                          DisplayString(d));
            return close_with(SAVER_NO_WINDOW);
        }
        state.visual = a.visual;
        state.depth = a.depth;
        state.window_w = a.width;
        state.window_h = a.height;
    }
    if (!read_window_format(d, state.visual, state.depth, &state.format)) {
        std::snprintf(error, error_size,
                      "%s is %d-bit %s: the saver draws only on TrueColor of depth 24 or 32, 8 bits a colour",
                      what, state.depth, visual_class_name(state.visual->c_class));
        return close_with(SAVER_FAILED);
    }
    int major, minor;
    Bool pixmaps;
    state.shm_possible = XShmQueryVersion(d, &major, &minor, &pixmaps) == True;

    set_up_screen(screen, screen_format, picture);
    clock_gettime(CLOCK_MONOTONIC, &state.start);
    return SAVER_OPENED;
}

DemoPlatform saver_platform() {
    return DemoPlatform{
        .clock = saver_clock,
        .seed = saver_seed,
        .open = saver_open,
        .quit_requested = saver_quit_requested,
        .lock = nullptr,  // the picture is the saver's own memory
        .unlock = nullptr,
        .ticks = saver_ticks,
        .wait = saver_wait,
        .present = saver_present,
        .open_report = nullptr,  // a screensaver writes no file
        .close_report = nullptr,
        .close = saver_close,
    };
}
