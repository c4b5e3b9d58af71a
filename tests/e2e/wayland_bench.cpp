// SPDX-License-Identifier: Zlib
// What the Wayland saver costs, printed, not judged (tools/bench-wayland
// runs it): CPU seconds per second of lumidrift_saver and its compositor
// together, on a headless sway output of each size, against the X saver on
// the root window of an Xvfb screen of the same size, in the same run; and,
// on a nested sway whose output can be turned off, the frames the saver
// draws and the buffers it commits each second with the output on and off.
//
//   wayland_bench SAVER SECONDS SIZE...
//
// CPU time is read from /proc/PID/task/*/schedstat (nanoseconds), the
// saver's and the server's, over SECONDS after a second's start. Frames
// drawn are the saver's passes (each asks, without waiting, whether to
// end: a poll of its connection with no timeout, counted by strace);
// buffers committed are its wl_surface.commit requests with a buffer
// (WAYLAND_DEBUG's log). Both tools slow the saver a little: the counting
// run is not the one timed.
#include "support.h"
#include "wayland_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

long long cpu_ns(pid_t pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        long long ns = 0;
        if (in >> ns) total += ns;
    }
    closedir(dir);
    return total;
}

// CPU seconds per second of the saver and of the server, over the time
// given, after a second for the start.
struct Cost {
    double saver, server;
    double total() const { return saver + server; }
};

Cost cpu_per_second(pid_t saver, pid_t server, int seconds) {
    std::this_thread::sleep_for(milliseconds(1000));
    const long long a = cpu_ns(saver), b = cpu_ns(server);
    std::this_thread::sleep_for(milliseconds(1000L * seconds));
    return {static_cast<double>(cpu_ns(saver) - a) / 1e9 / seconds, static_cast<double>(cpu_ns(server) - b) / 1e9 / seconds};
}

// Lines of the file holding the text.
long count_lines(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    long n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

bool fail(const std::string& what) {
    std::fprintf(stderr, "wayland_bench: %s\n", what.c_str());
    return false;
}

bool parse_size(const std::string& text, int* w, int* h) {
    return std::sscanf(text.c_str(), "%dx%d", w, h) == 2 && *w > 0 && *h > 0;
}

// The X saver on an Xvfb screen of the size.
bool x_cost(const std::string& dir, const std::string& saver, int w, int h, int seconds, Cost* cost) {
    XServer x;
    std::string error;
    if (!start_xvfb(dir, &x, &error, std::to_string(w) + "x" + std::to_string(h) + "x24")) return fail(error);
    ChildLaunch launch;
    launch.argv = {saver, "--root", "rotate"};
    launch.env = inherited_environment();
    set_variable(launch.env, "DISPLAY", x.display);
    remove_variable(launch.env, "WAYLAND_DISPLAY");  // --root asks for X anyway
    remove_variable(launch.env, "WAYLAND_SOCKET");
    ChildGuard child;
    child.pid = spawn_child(launch);
    *cost = cpu_per_second(child.pid, x.pid, seconds);
    kill(child.pid, SIGTERM);
    int status = 0;
    child.wait(milliseconds(5000), &status);
    stop_xvfb(&x);
    return true;
}

// The Wayland saver on a headless sway output of the size.
bool wayland_cost(const std::string& dir, const std::string& saver, int w, int h, int seconds, Cost* cost) {
    Sway sway;
    std::string error;
    if (!start_sway(dir, &sway, &error) || !set_output_mode(sway, "HEADLESS-1", w, h, 1, &error)) {
        stop_sway(&sway);
        return fail(error);
    }
    ChildGuard child;
    child.pid = spawn_child(wayland_client(sway.server, sway.home, {saver, "rotate"}));
    *cost = cpu_per_second(child.pid, sway.server.pid, seconds);
    kill(child.pid, SIGTERM);
    int status = 0;
    child.wait(milliseconds(5000), &status);
    stop_sway(&sway);
    return true;
}

// Frames drawn and buffers committed per second on a nested sway's output,
// on and then off.
bool on_and_off(const std::string& dir, const std::string& saver, int seconds) {
    Sway sway;
    std::string error;
    if (!start_sway(dir, &sway, &error, {.nested = true}) || !set_output_mode(sway, "WL-1", 1280, 720, 1, &error)) {
        stop_sway(&sway);
        return fail(error);
    }
    const std::string trace = sway.home + "/trace", log = sway.home + "/protocol";
    ChildLaunch launch = wayland_client(sway.server, sway.home, {"/usr/bin/strace", "-e", "trace=poll", "-o", trace,
                                                                   saver, "rotate"});
    set_variable(launch.env, "WAYLAND_DEBUG", "client");
    launch.err_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildGuard child;
    child.pid = spawn_child(launch);
    close(launch.err_fd);
    auto counts = [&](long* frames, long* commits) {
        *frames = count_lines(trace, ", 1, 0)");
        *commits = count_lines(log, ".commit()");
    };
    auto measure = [&](const char* state) {
        long f0, c0, f1, c1;
        std::this_thread::sleep_for(milliseconds(1000));
        counts(&f0, &c0);
        std::this_thread::sleep_for(milliseconds(1000L * seconds));
        counts(&f1, &c1);
        std::printf("| %s | %.1f | %.1f |\n", state, static_cast<double>(f1 - f0) / seconds,
                    static_cast<double>(c1 - c0) / seconds);
    };
    std::printf("\nThe saver on a nested sway's 1280 x 720 output, under strace and WAYLAND_DEBUG:\n\n");
    std::printf("| output | frames drawn / s | buffers committed / s |\n|---|---:|---:|\n");
    measure("on");
    bool ok = set_output_power(sway, "WL-1", false, &error);
    if (ok) measure("off");
    ok = ok && set_output_power(sway, "WL-1", true, &error);
    if (ok) measure("on again");
    kill(child.pid, SIGTERM);
    int status = 0;
    child.wait(milliseconds(5000), &status);
    stop_sway(&sway);
    return ok || fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: wayland_bench SAVER SECONDS WxH...\n");
        return 2;
    }
    char* full = realpath(argv[1], nullptr);
    if (!full) return 2;
    const std::string saver = full;  // run from the compositor's home folder
    free(full);
    const int seconds = std::atoi(argv[2]);
    std::string error;
    const std::string dir = seconds > 0 ? make_run_folder("lumidrift-wlbench", &error) : "";
    if (dir.empty()) {
        fail(error.empty() ? "SECONDS must be a whole number above 0" : error);
        return 2;
    }
    std::printf("CPU seconds per second of wall time, saver and display server together, over %d s:\n\n", seconds);
    std::printf("| screen | X saver + Xvfb | Wayland saver + sway | Wayland / X |\n|---|---:|---:|---:|\n");
    std::string parts;
    bool ok = true;
    for (int i = 3; i < argc; ++i) {
        int w, h;
        if (!parse_size(argv[i], &w, &h)) return 2;
        Cost x{}, wl{};
        const std::string sub = dir + "/" + argv[i];
        mkdir((sub + "-x").c_str(), 0755);
        mkdir((sub + "-wl").c_str(), 0755);
        if (!x_cost(sub + "-x", saver, w, h, seconds, &x) || !wayland_cost(sub + "-wl", saver, w, h, seconds, &wl)) {
            ok = false;
            continue;
        }
        std::printf("| %d × %d | %.3f | %.3f | %.2f |\n", w, h, x.total(), wl.total(),
                    x.total() > 0 ? wl.total() / x.total() : 0.0);
        char line[160];
        std::snprintf(line, sizeof line, "| %d × %d | %.3f + %.3f | %.3f + %.3f |\n", w, h, x.saver, x.server, wl.saver,
                      wl.server);
        parts += line;
        std::fflush(stdout);
    }
    std::printf("\nOf which the saver's and the server's:\n\n| screen | X: saver + Xvfb | Wayland: saver + sway |\n"
                "|---|---:|---:|\n%s",
                parts.c_str());
    mkdir((dir + "/power").c_str(), 0755);
    ok = on_and_off(dir + "/power", saver, seconds) && ok;
    end_run_folder(dir, false);
    return ok ? 0 : 1;
}
