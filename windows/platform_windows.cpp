// SPDX-License-Identifier: Zlib
// The Windows screensaver's platform: the shell's 800 x 600 picture put into
// a window with GDI's StretchDIBits at 1:1, from an image per monitor that
// the picture-in-a-window room (window/) makes, so that no GDI stretching
// decides a pixel.
#include "platform_windows.h"

#include "message.h"
#include "pacing.h"
#include "window_image.h"
#include "window_platform.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const wchar_t WINDOW_CLASS[] = L"lumidrift screensaver";

// The most monitors the picture is laid out on one by one; a window over
// more shows it once over the whole of them.
constexpr int MONITOR_LIMIT = 16;

// A monitor's place in the window, and the image it is shown from there:
// its record's layout.image_w x layout.image_h words 0x00RRGGBB, top row
// first, as a 32-bit DIB holds them. Monitors of one size show one image,
// made once a frame: the first of them owns it.
struct Monitor {
    int x, y, w, h;
    int record;  // the image's record, in records
    BITMAPINFO format;
};

// The images, one for each size of monitor, and their records.
Uint32* images[MONITOR_LIMIT];
WindowImage records[MONITOR_LIMIT];
WindowImage* record_list[MONITOR_LIMIT];
int record_count;

// ---- the picture the effects draw on ----------------------------------------

Uint32 picture[SCREEN_W * SCREEN_H];
SDL_PixelFormat screen_format;
SDL_Surface screen;

// ---- the run's state ------------------------------------------------------

struct ScrState {
    ScrRun run;
    HINSTANCE instance;
    HWND parent;  // the preview window
    HWND window;  // the saver's own window, null until made and once destroyed
    POINT pointer;  // where the pointer was when the window was made
    bool ending;    // a key, a click, a move, the foreground lost, closed, or the preview gone
    RECT desktop;   // the virtual desktop, asked again when the displays change
    // Where the frame goes in the window: once on each monitor the window
    // covers, laid out for that monitor's size, or once in the whole
    // window. Made again only when the window's size or the monitors change.
    int window_w, window_h;
    Monitor monitors[MONITOR_LIMIT];
    int monitor_count;
    bool monitors_changed;  // the picture is to be laid out again
    PutPacing pacing;       // since the picture was last laid out
    LARGE_INTEGER counts_per_second, start;
    bool fine_timer;  // the system timer is at 1 ms for this run's waits
};

ScrState state;

bool full_screen() { return state.run.target == SCR_FULL_SCREEN; }

// ---- ending at once ---------------------------------------------------------

[[noreturn]] void fail_now(const char* what) {
    char line[200];
    std::snprintf(line, sizeof line, "%s (Windows error %lu)", what, static_cast<unsigned long>(GetLastError()));
    tell_user(state.run.program, line);
    ExitProcess(1);
}

// ---- the window's picture ---------------------------------------------------

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT r, LPARAM) {
    if (state.monitor_count == MONITOR_LIMIT) {
        state.monitor_count = 0;  // too many: one picture over the whole window
        return FALSE;
    }
    Monitor& m = state.monitors[state.monitor_count++];
    m = {};
    m.x = r->left;
    m.y = r->top;
    m.w = r->right - r->left;
    m.h = r->bottom - r->top;
    return TRUE;
}


// Lays the picture out again for the window's present size: each monitor
// gets the picture laid out for its own size, so that it fills every screen
// and no picture straddles the edge between two of them; a preview, or a
// window on monitors that cannot be told, gets one. Each monitor's image
// is made here, black; the window is painted black around them.
void relayout(int w, int h) {
    for (int i = 0; i < record_count; ++i) VirtualFree(images[i], 0, MEM_RELEASE);
    record_count = 0;
    state.window_w = w;
    state.window_h = h;
    state.monitor_count = 0;
    if (full_screen()) {
        EnumDisplayMonitors(nullptr, nullptr, add_monitor, 0);
        // From the desktop's coordinates to the window's.
        RECT place;
        GetWindowRect(state.window, &place);
        for (int i = 0; i < state.monitor_count; ++i) {
            state.monitors[i].x -= place.left;
            state.monitors[i].y -= place.top;
        }
    }
    if (state.monitor_count == 0) {
        state.monitors[0] = {};
        state.monitors[0].w = w;
        state.monitors[0].h = h;
        state.monitor_count = 1;
    }
    // Each image keeps its frame from one to the next, so that a frame
    // writes only the pixels lit now or the frame before.
    for (int i = 0; i < state.monitor_count; ++i) {
        Monitor& m = state.monitors[i];
        const Layout l = layout_for(m.w, m.h, state.run.scaling);
        m.record = 0;
        while (m.record < record_count && (records[m.record].layout.window_w != l.window_w ||
                                           records[m.record].layout.window_h != l.window_h))
            ++m.record;
        BITMAPINFOHEADER& f = m.format.bmiHeader;
        f = {};
        f.biSize = sizeof f;
        f.biWidth = l.image_w;
        f.biHeight = -l.image_h;  // negative: the top row first
        f.biPlanes = 1;
        f.biBitCount = 32;
        f.biCompression = BI_RGB;  // 0x00RRGGBB words, the picture's own format
        if (m.record < record_count) continue;  // a size met before: its image
        const SIZE_T bytes = static_cast<SIZE_T>(l.image_w) * static_cast<SIZE_T>(l.image_h) * 4;
        Uint32*& image = images[record_count];
        image = static_cast<Uint32*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!image) fail_now("no memory for the window's picture");
        begin_layout(records[record_count], l, {reinterpret_cast<char*>(image), l.image_w, l.image_h, l.image_w * 4},
                     picture_format(), true);
        record_list[record_count] = &records[record_count];
        ++record_count;
    }
    InvalidateRect(state.window, nullptr, FALSE);
}

void put_images(HDC dc) {
    for (int i = 0; i < state.monitor_count; ++i) {
        const Monitor& m = state.monitors[i];
        const Layout& l = records[m.record].layout;
        StretchDIBits(dc, m.x + l.image_x, m.y + l.image_y, l.image_w, l.image_h, 0, 0, l.image_w, l.image_h,
                      images[m.record], &m.format, DIB_RGB_COLORS, SRCCOPY);
    }
}

// The virtual desktop, every monitor's rectangle together. Asked when the
// window is made and when the displays change, not each frame: each
// question is a trip to the window system (under Wine, to its server).
RECT virtual_desktop() {
    RECT r;
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return r;
}

// The size the window should have: the virtual desktop's, or the preview
// window's inside.
RECT wanted_place() {
    if (full_screen()) return state.desktop;
    RECT r = {};
    GetClientRect(state.parent, &r);
    return r;
}

// The window follows the desktop's or the preview window's size.
void follow_place() {
    const RECT want = wanted_place();
    RECT now;
    GetWindowRect(state.window, &now);
    if (!full_screen()) MapWindowPoints(HWND_DESKTOP, state.parent, reinterpret_cast<POINT*>(&now), 2);
    if (std::memcmp(&want, &now, sizeof want) != 0)
        MoveWindow(state.window, want.left, want.top, want.right - want.left, want.bottom - want.top, FALSE);
    RECT inside;
    GetClientRect(state.window, &inside);
    if (state.monitor_count == 0 || state.monitors_changed || inside.right != state.window_w ||
        inside.bottom != state.window_h) {
        state.monitors_changed = false;
        relayout(inside.right, inside.bottom);
        state.pacing = {};
    }
}

// ---- the window -------------------------------------------------------------

// The picture goes the moment the run is ended, before the process has
// given back what it holds.
void end_run() {
    if (full_screen() && state.window && !state.ending) ShowWindow(state.window, SW_HIDE);
    state.ending = true;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const bool full = full_screen();
    switch (message) {
    case WM_SETCURSOR:
        if (full) {
            SetCursor(nullptr);  // no pointer over the picture
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (full) {
            POINT p;
            GetCursorPos(&p);
            if (std::abs(p.x - state.pointer.x) > POINTER_SLACK || std::abs(p.y - state.pointer.y) > POINTER_SLACK)
                end_run();
        }
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
        if (full) end_run();
        return 0;
    case WM_ACTIVATEAPP:
        if (full && !wparam) end_run();
        break;
    case WM_SYSCOMMAND:
        // No other screensaver over this one, and no closing by the menu.
        if (full && ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_CLOSE)) return 0;
        break;
    case WM_DISPLAYCHANGE:
        if (full) {
            state.desktop = virtual_desktop();
            state.monitors_changed = true;
            follow_place();
        }
        break;
    case WM_CLOSE:
        end_run();
        return 0;  // destroyed at the end of the run
    case WM_DESTROY:
        // The preview window's end takes its children along.
        state.window = nullptr;
        end_run();
        return 0;
    case WM_ERASEBKGND:
        return 1;  // painted whole below
    case WM_PAINT: {
        // Black, and the last frame put over it.
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        put_images(dc);
        EndPaint(window, &paint);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Takes every message waiting for this thread's windows; notes the
// preview window's end.
void take_messages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) end_run();
        else DispatchMessageW(&m);
    }
    if (!full_screen() && !IsWindow(state.parent)) end_run();
}

// ---- the platform's calls ---------------------------------------------------

SDL_Surface* scr_open(const char* caption) {
    WNDCLASSEXW c = {};
    c.cbSize = sizeof c;
    c.lpfnWndProc = window_procedure;
    c.hInstance = state.instance;
    c.hCursor = full_screen() ? nullptr : LoadCursor(nullptr, IDC_ARROW);
    c.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassExW(&c)) fail_now("cannot register the window class");
    wchar_t title[128];
    if (!MultiByteToWideChar(CP_UTF8, 0, caption, -1, title, 128)) title[0] = L'\0';
    if (full_screen()) state.desktop = virtual_desktop();
    const RECT r = wanted_place();
    if (full_screen()) {
        GetCursorPos(&state.pointer);
        state.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WINDOW_CLASS, title, WS_POPUP, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, nullptr, nullptr, state.instance, nullptr);
    } else {
        state.window = CreateWindowExW(0, WINDOW_CLASS, title, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, r.right, r.bottom,
                                       state.parent, nullptr, state.instance, nullptr);
    }
    if (!state.window) fail_now("cannot make the screensaver's window");
    ShowWindow(state.window, SW_SHOW);
    if (full_screen()) SetForegroundWindow(state.window);
    follow_place();
    UpdateWindow(state.window);
    std::memset(picture, 0, sizeof picture);
    return &screen;
}

bool scr_quit_requested() {
    take_messages();
    return state.ending;
}

Uint32 scr_ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const long long counts = now.QuadPart - state.start.QuadPart;
    const long long per_second = state.counts_per_second.QuadPart;
    // Whole seconds and the rest apart, so that no product overflows.
    return static_cast<Uint32>((counts / per_second) * 1000 + (counts % per_second) * 1000 / per_second);
}

void scr_wait(Uint32 ms) { Sleep(ms); }

// Puts the frame into every monitor's image and the window when it is due
// (pacing.h), else drops it; leaves the picture black either way.
void scr_present(SDL_Surface*, Uint32, bool last) {
    const Uint32 now = scr_ticks();
    if (state.window && !state.ending) {
        follow_place();
        if (put_due(state.pacing, now, last)) {
            scale_picture(picture, SCREEN_W * 4, record_list, record_count);
            const HDC dc = GetDC(state.window);
            put_images(dc);
            ReleaseDC(state.window, dc);
            note_put(state.pacing, now);
            return;
        }
    }
    drop_picture(picture, SCREEN_W * 4);
}

// A run that drew its last frame keeps it in the window until it is ended
// as any run is; then the window goes.
void scr_close() {
    while (!state.ending) {
        // Woken by any message, and at least ten times a second to look
        // at the preview window.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, full_screen() ? INFINITE : 100, QS_ALLINPUT);
        take_messages();
    }
    if (state.window) DestroyWindow(state.window);
    state.window = nullptr;
    if (state.fine_timer) timeEndPeriod(1);
}

}  // namespace

ScrOpen open_scr(const ScrRun& run, char* error, std::size_t error_size) {
    state = {};
    state.run = run;
    state.instance = GetModuleHandleW(nullptr);
    if (run.target == SCR_PREVIEW) {
        state.parent = reinterpret_cast<HWND>(run.parent);
        if (!IsWindow(state.parent)) {
            std::snprintf(error, error_size, "there is no window %lu", static_cast<unsigned long>(run.parent));
            return SCR_NO_WINDOW;
        }
    }
    set_up_screen(screen, screen_format, picture);
    // The demos' pacing waits a few milliseconds at a time, finer than the
    // system timer's usual 15.6 ms.
    state.fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    QueryPerformanceFrequency(&state.counts_per_second);
    QueryPerformanceCounter(&state.start);
    return SCR_OPENED;
}

DemoPlatform scr_platform() {
    return window_platform({
        .open = scr_open,
        .quit_requested = scr_quit_requested,
        .ticks = scr_ticks,
        .wait = scr_wait,
        .present = scr_present,
        .close = scr_close,
    });
}
