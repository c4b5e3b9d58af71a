// SPDX-License-Identifier: Zlib
// The Windows screensaver's platform: the shell's 800 x 600 picture put into
// a window with GDI's StretchDIBits, from a picture of the window's own size
// made here at a whole factor, so that no GDI stretching decides a pixel.
#include "platform_windows.h"

#include "message.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The largest whole factor the picture is drawn at: 6400 x 4800, past an
// 8K screen. A bigger window gets this factor, centred on black.
constexpr int MAX_SCALE = 8;

const wchar_t WINDOW_CLASS[] = L"lumidrift screensaver";

// The most monitors the picture is laid out on one by one; a window over
// more shows it once over the whole of them.
constexpr int MONITOR_LIMIT = 16;

// A monitor's place in the window and the picture's layout on it.
struct Monitor {
    int x, y, w, h;
    ScrLayout layout;
};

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
    // The window's picture: the frame at its whole factor, black around,
    // window_w x window_h words 0x00RRGGBB, top row first, as a 32-bit DIB
    // holds them. Made again only when the window's size changes.
    Uint32* shown;
    int shown_w, shown_h;
    BITMAPINFO shown_format;
    // Where the frame goes in it: once on each monitor the window covers,
    // laid out for that monitor's size, or once in the whole window.
    Monitor monitors[MONITOR_LIMIT];
    int monitor_count;
    bool monitors_changed;  // the picture is to be laid out again
    Uint32 frames;    // frames shown
    Uint32 last_put;  // the tick of the last picture put
    bool put_before;  // a picture has been put since the window was made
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

int whole_parts(int length, int part) { return length / part; }
int parts_covering(int length, int part) { return (length + part - 1) / part; }

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT r, LPARAM) {
    if (state.monitor_count == MONITOR_LIMIT) {
        state.monitor_count = 0;  // too many: one picture over the whole window
        return FALSE;
    }
    state.monitors[state.monitor_count++] = {r->left, r->top, r->right - r->left, r->bottom - r->top, {}};
    return TRUE;
}

// Each monitor gets the picture laid out for its own size, so that it fills
// every screen and no picture straddles the edge between two of them; a
// preview, or a window on monitors that cannot be told, gets one.
void find_monitors() {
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
    if (state.monitor_count == 0) state.monitors[state.monitor_count++] = {0, 0, state.shown_w, state.shown_h, {}};
    for (int i = 0; i < state.monitor_count; ++i) {
        Monitor& m = state.monitors[i];
        m.layout = scr_layout(m.w, m.h, state.run.scaling);
    }
}

// Makes the window's picture for its present size, black. Runs when the
// size changes, never otherwise.
void relayout(int w, int h) {
    if (state.shown) VirtualFree(state.shown, 0, MEM_RELEASE);
    state.shown_w = std::max(w, 1);
    state.shown_h = std::max(h, 1);
    const SIZE_T bytes = static_cast<SIZE_T>(state.shown_w) * static_cast<SIZE_T>(state.shown_h) * 4;
    // Fresh pages are zero: black.
    state.shown = static_cast<Uint32*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!state.shown) fail_now("no memory for the window's picture");
    find_monitors();
    BITMAPINFOHEADER& f = state.shown_format.bmiHeader;
    f = {};
    f.biSize = sizeof f;
    f.biWidth = state.shown_w;
    f.biHeight = -state.shown_h;  // negative: the top row first
    f.biPlanes = 1;
    f.biBitCount = 32;
    f.biCompression = BI_RGB;  // 0x00RRGGBB words, the picture's own format
}

// The frame at its factor into the window's picture, on one monitor. Rows
// that repeat the one above are copied whole; the black around the picture
// is never written, so it stays as relayout made it.
void enlarge_on(const Monitor& m) {
    const int w = state.shown_w, k = m.layout.scale;
    const int x0 = m.x + m.layout.x, y0 = m.y + m.layout.y;
    // The window columns and rows the picture covers on this monitor.
    const int first = std::max({x0, m.x, 0}), last = std::min({x0 + SCREEN_W * k, m.x + m.w, w});
    const int top = std::max({y0, m.y, 0}), bottom = std::min({y0 + SCREEN_H * k, m.y + m.h, state.shown_h});
    if (first >= last) return;
    for (int y = top; y < bottom; ++y) {
        Uint32* row = state.shown + static_cast<long>(y) * w;
        if (y > top && (y - y0) % k != 0) {
            std::memcpy(row + first, row + first - w, static_cast<std::size_t>(last - first) * 4);
            continue;
        }
        const Uint32* source = picture + ((y - y0) / k) * SCREEN_W;
        for (int x = first; x < last;) {
            const int column = (x - x0) / k;
            const int end = std::min(x0 + (column + 1) * k, last);
            std::fill(row + x, row + end, source[column]);
            x = end;
        }
    }
}

void enlarge() {
    for (int i = 0; i < state.monitor_count; ++i) enlarge_on(state.monitors[i]);
}

void put_shown(HDC dc) {
    StretchDIBits(dc, 0, 0, state.shown_w, state.shown_h, 0, 0, state.shown_w, state.shown_h, state.shown,
                  &state.shown_format, DIB_RGB_COLORS, SRCCOPY);
}

// The size the window should have: the virtual desktop's, or the preview
// window's inside.
RECT wanted_place() {
    RECT r = {};
    if (full_screen()) {
        r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
        r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
        r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    } else {
        GetClientRect(state.parent, &r);
    }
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
    if (!state.shown || state.monitors_changed || inside.right != state.shown_w || inside.bottom != state.shown_h) {
        state.monitors_changed = false;
        relayout(inside.right, inside.bottom);
        state.put_before = false;
    }
}

// ---- the window -------------------------------------------------------------

void end_run() { state.ending = true; }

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
        return 1;  // the picture covers the whole window
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        if (state.shown) put_shown(dc);
        else FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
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

time_t scr_clock() { return std::time(nullptr); }
unsigned scr_seed() { return state.run.seed; }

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
    return state.ending || (state.run.frames && state.frames >= state.run.frames);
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

// Puts the frame into the window at most once per FRAME_MS, the last frame
// asked for always, and leaves the picture black.
void scr_present(SDL_Surface*) {
    ++state.frames;
    const bool last = state.run.frames && state.frames >= state.run.frames;
    const Uint32 now = scr_ticks();
    if (state.window && !state.ending) {
        follow_place();
        if (last || !state.put_before || now - state.last_put >= FRAME_MS) {
            enlarge();
            const HDC dc = GetDC(state.window);
            put_shown(dc);
            ReleaseDC(state.window, dc);
            state.last_put = now;
            state.put_before = true;
        }
    }
    std::memset(picture, 0, sizeof picture);
}

// A run that drew the frames asked for keeps the last one in the window
// until it is ended as any run is; then the window goes.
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

ScrLayout scr_layout(int window_w, int window_h, ScrScaling scaling) {
    const int k = scaling == SCR_WHOLE
                      ? std::min(whole_parts(window_w, SCREEN_W), whole_parts(window_h, SCREEN_H))
                      : std::min(parts_covering(window_w, SCREEN_W), parts_covering(window_h, SCREEN_H));
    const int scale = std::clamp(k, 1, MAX_SCALE);
    return {scale, (window_w - SCREEN_W * scale) / 2, (window_h - SCREEN_H * scale) / 2};
}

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
    return DemoPlatform{
        .clock = scr_clock,
        .seed = scr_seed,
        .open = scr_open,
        .quit_requested = scr_quit_requested,
        .lock = nullptr,  // the picture is the saver's own memory
        .unlock = nullptr,
        .ticks = scr_ticks,
        .wait = scr_wait,
        .present = scr_present,
        .open_report = nullptr,  // a screensaver writes no file
        .close_report = nullptr,
        .close = scr_close,
    };
}
