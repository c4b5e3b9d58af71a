// SPDX-License-Identifier: Zlib
// lumidrift-DEMO.scr: a demo as a Windows screensaver. Each .scr is built
// for one demo (LUMIDRIFT_SCR_DEMO, its short name), as Windows lists each
// screensaver by its file.
#include "command_line.h"
#include "demo_list.h"
#include "hack_name.h"
#include "message.h"
#include "platform_windows.h"
#include "scr_args.h"
#include "settings.h"
#include "settings_dialog.h"

#include <windows.h>

#include <string>

namespace {

const char USAGE_HINT[] =
    "Usage: /s (full screen), /p HWND (into the preview window), /c[:HWND] or nothing\n"
    "(the settings); --seed N and --frames N as for lumidrift_saver.";

// Full screen and in the dialog, the saver works in the screen's own pixels,
// so that Windows does not stretch its picture (blurring every cross) on a
// screen scaled above 100%: each monitor's own scale where Windows knows
// that (10, version 1703 on), else the system's. A preview keeps the
// scaling of the settings window it is drawn into.
void use_screen_pixels() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto set_context =
        user ? reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))
             : nullptr;
    const HANDLE PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (!set_context || !set_context(PER_MONITOR_AWARE_V2)) SetProcessDPIAware();
}

}  // namespace

int main(int argc, char** argv) {
    const DemoEntry* demo = find_demo(LUMIDRIFT_SCR_DEMO);
    const std::string program = std::string(HACK_PREFIX) + demo->short_name;
    ScrArgs args;
    std::string error;
    if (parse_scr_args(argc, argv, args, error) == SCR_ARGS_BAD) {
        tell_user(program.c_str(), error.c_str(), USAGE_HINT);
        return STATUS_BAD_ARGUMENT;
    }
    if (args.mode != SCR_MODE_PREVIEW) use_screen_pixels();
    if (args.mode == SCR_MODE_SETTINGS) return run_settings_dialog(program.c_str(), args.window);

    ScrRun run;
    run.program = program.c_str();
    run.target = args.mode == SCR_MODE_PREVIEW ? SCR_PREVIEW : SCR_FULL_SCREEN;
    run.parent = args.window;
    run.scaling = read_settings().scaling;
    RunPlan plan = {.seed = args.seed, .seed_from_clock = !args.seeded, .last_frame = args.frames};
    char message[256];
    if (open_scr(run, message, sizeof message) != SCR_OPENED) {
        tell_user(program.c_str(), message, USAGE_HINT);
        return STATUS_BAD_ARGUMENT;
    }
    return run_demo(*demo->hooks, scr_platform(), plan);
}
