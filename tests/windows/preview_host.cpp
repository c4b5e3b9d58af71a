// SPDX-License-Identifier: Zlib
// preview_host: a stand-in for the Screen Saver settings' preview, for the
// tests. It shows a blue window with a dark red child window in it, starts
// a .scr with /p and that child's handle, as the settings do, and later
// destroys the child, as the settings do on leaving the page:
//   preview_host WIDTH HEIGHT SCR [ARGUMENT]...
// It prints "preview X Y WIDTH HEIGHT" (the child's place on the screen)
// once the .scr is started, and "shown" once the .scr has made a window in
// the child; when a line (or the end) comes on its standard
// input it prints "window CLASS X Y WIDTH HEIGHT" for each window the .scr
// made in the child, destroys the child and prints "ended in N ms, status
// S" once the .scr's process has ended, or "still running after 1000 ms"
// (status 1) if it has not by then.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int HOST_X = 200, HOST_Y = 150, HOST_W = 800, HOST_H = 600;
constexpr COLORREF HOST_COLOUR = RGB(0x20, 0x40, 0xA0);
constexpr COLORREF PREVIEW_COLOUR = RGB(0x80, 0x10, 0x10);

BOOL CALLBACK print_window(HWND window, LPARAM) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    for (char* c = name; *c; ++c)
        if (*c == ' ') *c = '_';
    RECT r;
    GetWindowRect(window, &r);
    std::printf("window %s %ld %ld %ld %ld\n", name, r.left, r.top, r.right - r.left, r.bottom - r.top);
    return TRUE;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY && !GetParent(window)) PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND make_window(const wchar_t* name, COLORREF colour, DWORD style, int x, int y, int w, int h, HWND parent) {
    WNDCLASSW c = {};
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = CreateSolidBrush(colour);
    c.lpszClassName = name;
    RegisterClassW(&c);
    return CreateWindowExW(0, name, name, style, x, y, w, h, parent, nullptr, c.hInstance, nullptr);
}

// The thread that waits for the word to close: a line, or the end, on
// standard input; then it sets the event it was given.
DWORD WINAPI wait_for_close(LPVOID event) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
    }
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: preview_host WIDTH HEIGHT SCR [ARGUMENT]...\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const HWND host = make_window(L"preview host", HOST_COLOUR, WS_POPUP | WS_VISIBLE, HOST_X, HOST_Y, HOST_W,
                                  HOST_H, nullptr);
    const int x = (HOST_W - w) / 2, y = (HOST_H - h) / 2;
    const HWND preview =
        make_window(L"preview", PREVIEW_COLOUR, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h, host);
    if (!host || !preview) {
        std::fprintf(stderr, "preview_host: cannot make its windows\n");
        return 1;
    }
    UpdateWindow(host);

    std::string command = std::string("\"") + argv[3] + "\" /p " +
                          std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(preview)));
    for (int i = 4; i < argc; ++i) command += std::string(" ") + argv[i];
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) {
        std::fprintf(stderr, "preview_host: cannot start %s\n", command.c_str());
        return 1;
    }
    std::printf("preview %d %d %d %d\n", HOST_X + x, HOST_Y + y, w, h);
    std::fflush(stdout);

    const HANDLE close_asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!close_asked || !CreateThread(nullptr, 0, wait_for_close, close_asked, 0, nullptr)) {
        std::fprintf(stderr, "preview_host: cannot wait for its standard input\n");
        return 1;
    }
    bool shown = false, closed = false;
    DWORD closed_at = 0;
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        if (!shown && !closed && FindWindowExW(preview, nullptr, nullptr, nullptr)) {
            std::printf("shown\n");
            std::fflush(stdout);
            shown = true;
        }
        const DWORD now = GetTickCount();
        if (!closed && WaitForSingleObject(close_asked, 0) == WAIT_OBJECT_0) {
            EnumChildWindows(preview, print_window, 0);
            std::fflush(stdout);
            DestroyWindow(preview);
            closed = true;
            closed_at = now;
        }
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        if (closed && GetTickCount() - closed_at > 1000) {
            std::printf("still running after 1000 ms\n");
            return 1;
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    if (!closed) {
        std::printf("ended before its window was closed, status %lu\n", static_cast<unsigned long>(status));
        return 1;
    }
    std::printf("ended in %lu ms, status %lu\n", static_cast<unsigned long>(GetTickCount() - closed_at),
                static_cast<unsigned long>(status));
    return 0;
}
