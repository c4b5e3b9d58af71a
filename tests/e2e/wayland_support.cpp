// SPDX-License-Identifier: Zlib
// Compositors for the tests: starting sway and weston as an unprivileged
// user in folders of their own, asking sway through swaymsg (whose answers
// are JSON), screenshots with grim and weston's screenshooter.
#include "wayland_support.h"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs headless compositors as child processes and lets tests drive and inspect them through
// short-lived client programs. A start makes a fresh runtime folder, spawns the compositor and
// polls until its socket takes a connection; the filled-in server record then supplies the
// environment of each later client. Sway is changed by a command and then polled through its JSON
// lists until the change shows, since an accepted command need not have taken effect yet. In
// nested mode a second sway acts as host, and size, power and unplugging go through its windows.
// Failures come back as false or an empty or negative result, with a text in the error string.
const WaylandTools WAYLAND_TOOLS = {LUMIDRIFT_SWAY,   LUMIDRIFT_SWAYMSG,              LUMIDRIFT_GRIM,
                                    LUMIDRIFT_WTYPE,  LUMIDRIFT_WESTON,               LUMIDRIFT_WESTON_SCREENSHOOTER,
                                    LUMIDRIFT_WESTON_FULLSCREEN, LUMIDRIFT_WESTON_EVENTDEMO};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using json = nlohmann::json;

constexpr milliseconds START_TIMEOUT{10000};   // a compositor up and answering
constexpr milliseconds COMMAND_TIMEOUT{10000};  // one swaymsg, one screenshooter
constexpr milliseconds SHOT_TIMEOUT{5000};      // grim, which waits for the output's next frame
constexpr milliseconds CHANGE_TIMEOUT{5000};    // a change sway was asked for showing in its lists
constexpr milliseconds STOP_TIMEOUT{5000};
// Pause between two tries, both in the start loop and in eventually().
constexpr milliseconds POLL_STEP{20};

// Root runs the compositors as nobody (sway refuses root); anyone else runs
// them as themselves.
uid_t server_user() { return geteuid() == 0 ? WAYLAND_USER : 0; }

// mkdir's mode is cut down by the umask, so chmod sets it again exactly. An existing path is an
// error and parents are not made, so a folder from here starts out empty. The chown happens only
// when the tests run as root, because server_user() gives 0 otherwise.
bool make_folder(const std::string& path, mode_t mode, std::string* error) {
    if (mkdir(path.c_str(), mode) != 0 || chmod(path.c_str(), mode) != 0 ||
        (server_user() != 0 && chown(path.c_str(), server_user(), server_user()) != 0)) {
        *error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool write_text(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream out(path);
    out << text;
    // Buffered text may reach the disk only at the close, so the stream is tested after it; a full
    // disk would go unnoticed before. The mode then lets the compositor's user read the file
    // whatever the umask was.
    out.close();
    if (!out || chmod(path.c_str(), 0644) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// The first entry of the folder whose name starts with the prefix and is a
// socket; "" if none.
std::string socket_in(const std::string& folder, const std::string& prefix) {
    std::string found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        // The type check matters because libwayland puts a lock file beside its socket:
        // "wayland-1.lock" has the prefix "wayland-" too, but is a regular file.
        if (name.rfind(prefix, 0) == 0 && stat((folder + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string log_tail(const std::string& log) {
    const std::string text = read_file(log);
    // Keeps the end, where the reason for a failure usually stands: a log of 5000 bytes gives
    // "..." and the bytes from 3000 on.
    return text.size() > 2000 ? "..." + text.substr(text.size() - 2000) : text;
}

// Starts the compositor of argv as server_user() with its runtime folder
// made at runtime_dir and the further environment, and waits until a
// socket whose name starts with the prefix appears there and takes a
// connection. The caller fills in sway's command socket.
bool start_server(const std::string& runtime_dir, const std::string& home, const std::string& log,
                  const std::vector<std::string>& argv, const std::vector<std::string>& more_env,
                  const std::string& socket_prefix, WaylandServer* server, std::string* error) {
    *server = {};
    // Compositors and clients make their buffers and keymaps in /dev/shm as
    // the user they run as; without it they fail in ways far from the cause.
    struct stat shm;
    // The mask takes the nine permission bits and the sticky bit, and all of them must be set:
    // mode 0755 leaves 0755 and is refused. A failed stat ends the test before shm is read.
    // Without root there is no change of user, and the check is skipped.
    if (server_user() != 0 && (stat("/dev/shm", &shm) != 0 || (shm.st_mode & 01777) != 01777)) {
        *error = "/dev/shm is not writable by every user, as the compositor's user needs it (tools/dev test "
                 "gives it mode 1777, as every Linux system has it)";
        return false;
    }
    // Mode 0700 and ownership by the compositor's user are what the XDG specification asks of a
    // runtime folder. As make_folder() refuses an existing path, a socket found here later cannot
    // be left from an earlier run.
    if (!make_folder(runtime_dir, 0700, error)) return false;
    server->runtime_dir = runtime_dir;
    server->log = log;
    ChildLaunch launch{.argv = argv,
                       .env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime_dir},
                       .cwd = home,
                       .user = server_user()};
    launch.env.insert(launch.env.end(), more_env.begin(), more_env.end());
    // Output and errors share one descriptor and so one file offset, which keeps their lines in
    // order instead of overwriting each other. Truncating keeps an older log out of the error
    // texts.
    launch.err_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    launch.out_fd = launch.err_fd;
    server->pid = spawn_child(launch);
    // The child has its own copy by now; this one is closed whether or not the spawn worked.
    if (launch.err_fd >= 0) close(launch.err_fd);
    if (server->pid <= 0) {
        *error = "cannot start " + argv[0];
        return false;
    }
    const Clock::time_point deadline = Clock::now() + START_TIMEOUT;
    for (;;) {
        int status = 0;
        // WNOHANG makes this a mere look: 0 means the compositor still runs. Its own pid means it
        // has ended and been reaped, so the loop need not sit out the timeout.
        if (waitpid(server->pid, &status, WNOHANG) == server->pid) {
            // A reaped pid may be given to another process; -1 keeps stop_server() from signalling
            // it.
            server->pid = -1;
            *error = argv[0] + " " + describe_status(status) + " at its start:\n" + log_tail(log);
            return false;
        }
        const std::string name = socket_in(runtime_dir, socket_prefix);
        if (!name.empty()) {
            // Set before the connection is tried, because connect_wayland() builds its path from
            // runtime_dir and display.
            server->display = name;
            std::string ignored;
            // A socket's file exists from bind on, but connections are refused until listen, so
            // finding the name is not enough. A refusal is no error here, only a reason to try
            // again.
            const int fd = connect_wayland(*server, &ignored);
            if (fd >= 0) {
                close(fd);
                return true;
            }
        }
        if (Clock::now() > deadline) {
            // A compositor that missed its deadline may not react to SIGTERM either, so it is
            // killed outright, then reaped.
            kill(server->pid, SIGKILL);
            wait_for_exit(server->pid, STOP_TIMEOUT, &status);
            server->pid = -1;
            *error = argv[0] + " made no socket that takes connections in " +
                     std::to_string(START_TIMEOUT.count()) + " ms:\n" + log_tail(log);
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// Asks with SIGTERM so that the compositor can clean up. A pid of 0 or less means there is nothing
// to stop, so a second call, or one after a start that timed out, does nothing. The other fields
// keep their values.
void stop_server(WaylandServer* server) {
    if (server->pid <= 0) return;
    int status = 0;
    kill(server->pid, SIGTERM);
    wait_for_exit(server->pid, STOP_TIMEOUT, &status);
    server->pid = -1;
}

// Waits until the test holds, asking again every step; false at the timeout.
template <typename Test>
bool eventually(Test test, milliseconds timeout = CHANGE_TIMEOUT) {
    // The deadline is looked at only after a failed try, so the test runs at least once. One try
    // can itself take as long as a swaymsg call, which means the whole wait can exceed the
    // timeout.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!test()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(POLL_STEP);
    }
    return true;
}

// The JSON of swaymsg's answer, discarded (is_discarded) if it is none.
json answer_of(const ChildResult& r) { return json::parse(r.out, nullptr, false); }

// The pointer leads into the object and is valid only while that lives. Anything that is not an
// object, a discarded answer included, gives nullptr just like a missing key, so callers need no
// check of their own before asking.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// 0 stands for a missing or non-numeric value as well as for a real 0; a fraction is cut to its
// whole part.
int number(const json& object, const char* name) {
    const json* v = member(object, name);
    return v && v->is_number() ? v->get<int>() : 0;
}

// A nested sway's output is the host's window of this title.
std::string host_window(const std::string& output) { return "[title=\"^wlroots - " + output + "$\"]"; }

// The node (or one below it) whose key is that value is visible.
bool shows(const json& node, const char* key, const json& value) {
    // A matching node settles the answer for everything below it: if it is hidden or has no
    // "visible", its children are not searched. Siblings still are, through the caller's loop.
    if (const json* v = member(node, key); v && *v == value) {
        const json* visible = member(node, "visible");
        return visible && visible->is_boolean() && visible->get<bool>();
    }
    // Sway keeps floating windows in a list apart from the tiled ones; the host's output windows
    // float, so searching "nodes" alone would miss them.
    for (const char* list : {"nodes", "floating_nodes"}) {
        const json* children = member(node, list);
        if (!children || !children->is_array()) continue;
        for (const json& child : *children)
            if (shows(child, key, value)) return true;
    }
    return false;
}

bool host_window_shown(const Sway& sway, const std::string& output) {
    return shows(answer_of(swaymsg(sway, {"-t", "get_tree", "-r"}, true)), "name", "wlroots - " + output);
}

// A P6 picture as grim writes it: "P6\nW H\n255\n" and the rows.
bool read_ppm(const std::string& bytes, Picture* picture, std::string* error) {
    std::istringstream in(bytes);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one newline is taken after the 255. Skipping white space instead could swallow
    // pixels, since a sample may have the value of a space or newline.
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255 || in.get() != '\n') {
        *error = "not a P6 picture of 8-bit samples (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    // The read position is now the offset of the first sample.
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    const std::size_t count = static_cast<std::size_t>(w) * h;
    // Three bytes a pixel: 640 x 480 is 307200 pixels and needs 921600 bytes. Extra bytes at the
    // end are ignored.
    if (bytes.size() - start < 3 * count) {
        *error = "the picture of " + std::to_string(w) + " x " + std::to_string(h) + " is cut short";
        return false;
    }
    picture->w = w;
    picture->h = h;
    picture->words.resize(count);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start);
    // Packs red, green and blue into one word with the top byte 0: the bytes 12 34 56 (hex) become
    // 0x123456.
    for (std::size_t i = 0; i < count; ++i, p += 3) picture->words[i] = std::uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
    return true;
}

std::string sway_config(const std::vector<std::string>& lines) {
    // The defaults a screenshot should not depend on: no Xwayland (not
    // installed with sway), no window borders, titles or gaps.
    std::string text =
        "xwayland disable\n"
        "default_border none\n"
        "default_floating_border none\n"
        "gaps inner 0\n";
    // The caller's lines come last, so they can override the defaults above.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool start_one_sway(const std::string& dir, const std::string& name, const std::string& home,
                    const std::vector<std::string>& config, const std::vector<std::string>& env,
                    WaylandServer* server, std::string* error) {
    // All paths carry the name, so "host" and "sway" can live in the same folder without sharing a
    // config, log or runtime folder.
    const std::string config_file = dir + "/" + name + ".config";
    if (!write_text(config_file, sway_config(config), error)) return false;
    // wlroots would otherwise refuse to start without input devices; pixman draws in software, so
    // no GPU is needed.
    std::vector<std::string> sway_env = {"WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    sway_env.insert(sway_env.end(), env.begin(), env.end());
    if (!start_server(dir + "/" + name + "-runtime", home, dir + "/" + name + ".log",
                      {WAYLAND_TOOLS.sway, "-c", config_file}, sway_env, "wayland-", server, error))
        return false;
    // Its command socket is made before the Wayland one, named by its pid.
    server->ipc = server->runtime_dir + "/sway-ipc." + std::to_string(server_user() ? server_user() : getuid()) +
                  "." + std::to_string(server->pid) + ".sock";
    return true;
}

}  // namespace

// ---- one compositor's connection ------------------------------------------------

std::vector<std::string> wayland_env(const WaylandServer& server, const std::string& home) {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + server.runtime_dir,
                                    "WAYLAND_DISPLAY=" + server.display};
    // Only sway fills in ipc, so a weston client gets no SWAYSOCK.
    if (!server.ipc.empty()) env.push_back("SWAYSOCK=" + server.ipc);
    return env;
}

ChildLaunch wayland_client(const WaylandServer& server, const std::string& home, std::vector<std::string> argv) {
    // The client runs as the compositor's user because the runtime folder, with its mode 0700,
    // admits nobody else but root.
    return {.argv = std::move(argv), .env = wayland_env(server, home), .cwd = home, .user = server_user()};
}

// Returns a connected descriptor that the caller has to close, or -1 with the reason in error.
int connect_wayland(const WaylandServer& server, std::string* error) {
    const std::string path = server.runtime_dir + "/" + server.display;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with Linux's 108 bytes, 107 characters fit and 108
    // are refused. Long folder names for a run can reach this limit.
    if (path.size() >= sizeof address.sun_path) {
        *error = "the socket's path is too long: " + path;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = "cannot connect to " + path + ": " + std::strerror(errno);
        // Closed only after the message is built, as close may change errno.
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

// ---- sway -----------------------------------------------------------------------

bool start_sway(const std::string& dir, Sway* sway, std::string* error, const SwayOptions& options) {
    *sway = {};
    sway->dir = dir;
    sway->home = dir + "/home";
    // Remembered because mode, power and unplugging take another way when the outputs are windows
    // of a host.
    sway->nested = options.nested;
    if (!*WAYLAND_TOOLS.sway || !*WAYLAND_TOOLS.swaymsg) {
        *error = "sway and swaymsg were not found (Debian package sway)";
        return false;
    }
    if (!make_folder(sway->home, 0755, error)) return false;
    const std::string count = "WLR_HEADLESS_OUTPUTS=" + std::to_string(options.outputs);
    // Used as it stands for a plain start; the nested case replaces the whole list.
    std::vector<std::string> env = {"WLR_BACKENDS=headless", count};
    if (options.nested) {
        // The host keeps each output's window at the size its mode asks
        // for, floating, however large.
        if (!start_one_sway(dir, "host", sway->home,
                            {"output HEADLESS-1 resolution 640x480", "floating_maximum_size -1 x -1",
                             "for_window [app_id=\"wlroots\"] floating enable"},
                            {"WLR_BACKENDS=headless"}, &sway->host, error))
            return false;
        // The host's socket is given as an absolute path, which libwayland takes as it is. A bare
        // name would be looked up in the nested sway's own runtime folder, where the host has no
        // socket.
        env = {"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=" + std::to_string(options.outputs),
               "WAYLAND_DISPLAY=" + sway->host.runtime_dir + "/" + sway->host.display};
    }
    if (!start_one_sway(dir, "sway", sway->home, options.config, env, &sway->server, error)) {
        // The failed sway has been dealt with by its own start, but in nested mode the host is
        // already running and would be left behind.
        stop_server(&sway->host);
        return false;
    }
    // Up once it answers a command and lists its outputs.
    std::vector<SwayOutput> outputs;
    std::string why;
    const std::size_t wanted = static_cast<std::size_t>(options.outputs);
    // An answer alone is not enough: outputs may be added after the command socket works, so the
    // count has to match too.
    if (!eventually([&] { return list_outputs(*sway, &outputs, &why) && outputs.size() == wanted; },
                    START_TIMEOUT)) {
        *error = "sway does not list its " + std::to_string(wanted) + " outputs: " + why + "\n" +
                 log_tail(sway->server.log);
        stop_sway(sway);
        return false;
    }
    return true;
}

void stop_sway(Sway* sway) {
    // The nested sway goes first, being a client of the host; the other way round it would lose
    // its display while still running.
    stop_server(&sway->server);
    stop_server(&sway->host);
}

ChildResult swaymsg(const Sway& sway, const std::vector<std::string>& args, bool on_host) {
    const WaylandServer& server = on_host ? sway.host : sway.server;
    // The socket is named explicitly, so on_host alone decides which of the two sways answers.
    std::vector<std::string> argv = {WAYLAND_TOOLS.swaymsg, "-s", server.ipc};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(wayland_client(server, sway.home, argv), COMMAND_TIMEOUT);
}

bool sway_command(const Sway& sway, const std::string& command, std::string* error, bool on_host) {
    // The "--" ends swaymsg's options, so nothing in the command is read as one.
    const ChildResult r = swaymsg(sway, {"--", command}, on_host);
    const json answer = answer_of(r);
    // Sway answers with one object for each command it ran. An empty list or text that is not JSON
    // proves no success and counts as a refusal.
    bool ok = answer.is_array() && !answer.empty();
    std::string reasons;
    for (const json& part : answer.is_array() ? answer : json::array()) {
        const json* success = member(part, "success");
        // One failed part fails the whole: [{"success":true},{"success":false,"error":"x"}] gives
        // false and the reason "x". The parts that succeeded stay in effect.
        if (success && success->is_boolean() && success->get<bool>()) continue;
        ok = false;
        const json* reason = member(part, "error");
        reasons += reason && reason->is_string() ? reason->get<std::string>() : part.dump();
    }
    // With no reasons from sway, the raw output is shown, which covers swaymsg failing before it
    // got an answer.
    if (!ok)
        *error = "sway refused '" + command + "': " + (reasons.empty() ? r.out + r.err : reasons);
    return ok;
}

bool list_outputs(const Sway& sway, std::vector<SwayOutput>* outputs, std::string* error) {
    const ChildResult r = swaymsg(sway, {"-t", "get_outputs", "-r"});
    const json answer = answer_of(r);
    if (r.exit_code() != 0 || !answer.is_array()) {
        *error = "swaymsg -t get_outputs " + describe_status(r.status) + ": " + r.err;
        return false;
    }
    // Cleared only after a good answer, so a failed call leaves the caller's list as it was.
    outputs->clear();
    for (const json& o : answer) {
        SwayOutput out;
        const json* name = member(o, "name");
        out.name = name && name->is_string() ? name->get<std::string>() : "";
        const json* mode = member(o, "current_mode");
        // An output without a current mode keeps the width and height a new SwayOutput starts
        // with.
        if (mode) {
            out.width = number(*mode, "width");
            out.height = number(*mode, "height");
        }
        const json* scale = member(o, "scale");
        out.scale = scale && scale->is_number() ? scale->get<double>() : 1;
        // The rectangle is in layout units, after scaling: a mode of 1920 x 1080 at scale 2 takes
        // up 960 x 540.
        if (const json* rect = member(o, "rect")) {
            out.x = number(*rect, "x");
            out.y = number(*rect, "y");
            out.logical_width = number(*rect, "width");
            out.logical_height = number(*rect, "height");
        }
        const json* active = member(o, "active");
        out.active = active && active->is_boolean() && active->get<bool>();
        const json* dpms = member(o, "dpms");
        // A missing or non-boolean field reads as off.
        out.dpms = dpms && dpms->is_boolean() && dpms->get<bool>();
        outputs->push_back(out);
    }
    return true;
}

bool find_output(const Sway& sway, const std::string& name, SwayOutput* output, std::string* error) {
    std::vector<SwayOutput> outputs;
    if (!list_outputs(sway, &outputs, error)) return false;
    for (const SwayOutput& o : outputs)
        if (o.name == name) {
            *output = o;
            return true;
        }
    *error = "sway has no output " + name;
    return false;
}

bool create_output(const Sway& sway, std::string* name, std::string* error) {
    std::vector<SwayOutput> before, now;
    // The list has to be taken before the command, as the new output is recognised only by a name
    // that was not there: with HEADLESS-1 before and HEADLESS-1 and HEADLESS-2 after, the result
    // is HEADLESS-2.
    if (!list_outputs(sway, &before, error) || !sway_command(sway, "create_output", error)) return false;
    const bool appeared = eventually([&] {
        if (!list_outputs(sway, &now, error)) return false;
        for (const SwayOutput& o : now) {
            bool known = false;
            for (const SwayOutput& b : before) known = known || b.name == o.name;
            if (!known) {
                *name = o.name;
                return true;
            }
        }
        return false;
    });
    // Replaces whatever a failed try left in error while polling.
    if (!appeared) *error = "no new output listed after create_output";
    return appeared;
}

bool set_output_mode(const Sway& sway, const std::string& name, int width, int height, double scale,
                     std::string* error) {
    // Nested, the output's size is its window's, which the host sets (and
    // would set back at its next arrangement to whatever it holds): so the
    // host is given the size, and the nested sway the scale alone.
    char command[160], resize[160];
    if (sway.nested) {
        // The host's window is resized first; the wait below then covers both the size and the
        // scale.
        std::snprintf(resize, sizeof resize, "%s resize set width %d px height %d px", host_window(name).c_str(),
                      width, height);
        std::snprintf(command, sizeof command, "output %s scale %g", name.c_str(), scale);
        if (!sway_command(sway, resize, error, true)) return false;
    } else {
        // Gives, for example, "output HEADLESS-1 resolution 800x600 scale 1.5".
        std::snprintf(command, sizeof command, "output %s resolution %dx%d scale %g", name.c_str(), width, height,
                      scale);
    }
    if (!sway_command(sway, command, error)) return false;
    SwayOutput o;
    // Width and height are those of the mode, in pixels, not the scaled size. The scale is
    // compared with a tolerance because it went through text of six digits and back: 1.33333
    // against 4/3 differs by about 0.000003 and passes.
    const bool shown = eventually([&] {
        return find_output(sway, name, &o, error) && o.width == width && o.height == height &&
               std::fabs(o.scale - scale) < 1e-4;
    });
    if (!shown)
        *error = name + " is " + std::to_string(o.width) + "x" + std::to_string(o.height) + " scale " +
                 std::to_string(o.scale) + " after '" + command + "'\n" + log_tail(sway.server.log);
    return shown;
}

bool unplug_output(const Sway& sway, const std::string& name, std::string* error) {
    // Killing the host's window closes the nested output that is drawn in it; a headless output is
    // unplugged by sway itself.
    const bool asked = sway.nested ? sway_command(sway, host_window(name) + " kill", error, true)
                                   : sway_command(sway, "output " + name + " unplug", error);
    if (!asked) return false;
    std::vector<SwayOutput> outputs;
    const bool gone = eventually([&] {
        // A failed listing counts as not gone yet, so a swaymsg that does not answer is never
        // taken for an unplugged output.
        if (!list_outputs(sway, &outputs, error)) return false;
        for (const SwayOutput& o : outputs)
            if (o.name == name) return false;
        return true;
    });
    if (!gone) *error = name + " is still listed after it was unplugged";
    return gone;
}

bool set_output_power(const Sway& sway, const std::string& name, bool on, std::string* error) {
    if (sway.nested) {
        // Nested, "off" means that the host moves the window to a workspace that is not on show,
        // and "on" brings it back to workspace 1. The nested sway's own power state is not
        // touched.
        if (!sway_command(sway, host_window(name) + " move to workspace " + (on ? "1" : "lumidrift-off"), error, true))
            return false;
        // The host shows the window where it was until the nested sway has
        // answered the move's configure: done once its tree says so.
        const bool done = eventually([&] { return host_window_shown(sway, name) == on; });
        if (!done) *error = "the host still " + std::string(on ? "hides" : "shows") + " " + name + "'s window";
        return done;
    }
    const std::string state = on ? " on" : " off";
    std::string why;
    // Older sways know this command only as dpms, so that is tried when power is refused. The
    // first refusal goes to why and is dropped; the caller sees the second.
    if (!sway_command(sway, "output " + name + " power" + state, &why) &&
        !sway_command(sway, "output " + name + " dpms" + state, error))
        return false;
    SwayOutput o;
    const bool done = eventually([&] { return find_output(sway, name, &o, error) && o.dpms == on; });
    if (!done) *error = "sway took the command but " + name + " did not turn" + state + "\n" + log_tail(sway.server.log);
    return done;
}

bool screenshot(const Sway& sway, const std::string& output, Picture* picture, std::string* error) {
    if (!*WAYLAND_TOOLS.grim) {
        *error = "grim was not found (Debian package grim)";
        return false;
    }
    std::vector<std::string> argv = {WAYLAND_TOOLS.grim, "-t", "ppm"};
    // Without -o, grim takes all outputs together in one picture.
    if (!output.empty()) argv.insert(argv.end(), {"-o", output});
    // The "-" sends the picture to standard output, where run_child() collects it, so no file has
    // to be cleaned up.
    argv.push_back("-");
    const ChildResult r = run_child(wayland_client(sway.server, sway.home, argv), SHOT_TIMEOUT);
    // Tested before the exit code, since an output that is off draws no frame and leaves grim
    // waiting until the timeout.
    if (!r.finished) {
        *error = "grim did not finish in " + std::to_string(SHOT_TIMEOUT.count()) + " ms (is the output off?)";
        return false;
    }
    if (r.exit_code() != 0) {
        *error = "grim " + describe_status(r.status) + ": " + r.err;
        return false;
    }
    return read_ppm(r.out, picture, error);
}

bool press_key(const Sway& sway, const std::string& key, std::string* error) {
    if (!*WAYLAND_TOOLS.wtype) {
        *error = "wtype was not found (Debian package wtype)";
        return false;
    }
    const ChildResult r = run_child(wayland_client(sway.server, sway.home, {WAYLAND_TOOLS.wtype, "-k", key}),
                                    COMMAND_TIMEOUT);
    if (r.exit_code() != 0) *error = "wtype -k " + key + " " + describe_status(r.status) + ": " + r.err;
    // True means that wtype ended well, not that a window has already handled the key; callers
    // have to wait for the effect themselves.
    return r.exit_code() == 0;
}

bool window_shown(const Sway& sway, pid_t pid) {
    // Without a usable answer the window counts as not shown, which lets open_window() go on
    // polling.
    return shows(answer_of(swaymsg(sway, {"-t", "get_tree", "-r"})), "pid", pid);
}

bool open_window(const Sway& sway, ChildGuard* window, std::string* error) {
    if (!*WAYLAND_TOOLS.weston_fullscreen) {
        *error = "weston-fullscreen was not found (Debian package weston)";
        return false;
    }
    // The pid goes into the caller's guard at once, so it is held there on the failure paths below
    // as well.
    window->pid = spawn_child(wayland_client(sway.server, sway.home, {WAYLAND_TOOLS.weston_fullscreen}));
    if (window->pid <= 0) {
        *error = "cannot start weston-fullscreen";
        return false;
    }
    int status = 0;
    // Stops on either outcome, so a client that dies at its start is reported at once and not
    // after the full timeout.
    const bool shown = eventually([&] { return window->ended(&status) || window_shown(sway, window->pid); });
    // As the wait also succeeds when the client has ended, shown alone does not mean a window; a
    // negative pid tells the two apart.
    if (!shown || window->pid < 0) {
        *error = window->pid < 0 ? "weston-fullscreen " + describe_status(status) : "sway shows no window of it";
        return false;
    }
    return true;
}

// ---- weston ---------------------------------------------------------------------

bool start_weston(const std::string& dir, Weston* weston, std::string* error, int width, int height, int scale) {
    *weston = {};
    weston->dir = dir;
    weston->home = dir + "/home";
    if (!*WAYLAND_TOOLS.weston) {
        *error = "weston was not found (Debian package weston)";
        return false;
    }
    // No idle blanking, lock screen or panel: a picture then holds only the plain background and
    // the clients' windows.
    const std::string config = dir + "/weston.ini";
    if (!make_folder(weston->home, 0755, error) ||
        !write_text(config,
                    "[core]\nidle-time=0\n"
                    "[shell]\npanel-position=none\nbackground-color=0xff204060\nlocking=false\n",
                    error))
        return false;
    // The fixed socket name is also the prefix that start_server() looks for. With --debug weston
    // lets ordinary clients take screenshots, which its screenshooter depends on.
    return start_server(dir + "/weston-runtime", weston->home, dir + "/weston.log",
                        {WAYLAND_TOOLS.weston, "--backend=headless-backend.so", "--use-pixman",
                         "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                         "--scale=" + std::to_string(scale), "--socket=lumidrift-weston", "--config=" + config,
                         "--idle-time=0", "--debug"},
                        {}, "lumidrift-weston", &weston->server, error);
}

void stop_weston(Weston* weston) { stop_server(&weston->server); }

bool screenshot(const Weston& weston, Picture* picture, std::string* error) {
    // Counts over the whole process, for every weston in it, and is never set back, so a folder
    // left by a failed shot does not clash with the next one.
    static int shots = 0;
    const std::string folder = weston.home + "/shot-" + std::to_string(++shots);
    if (!make_folder(folder, 0755, error)) return false;
    ChildLaunch launch = wayland_client(weston.server, weston.home, {WAYLAND_TOOLS.weston_screenshooter});
    // The screenshooter picks its file's name itself and writes to its working directory; a folder
    // of its own makes the PNG easy to find.
    launch.cwd = folder;
    const ChildResult r = run_child(launch, COMMAND_TIMEOUT);
    std::string file;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strstr(entry->d_name, ".png")) file = folder + "/" + entry->d_name;
        closedir(dir);
    }
    if (r.exit_code() != 0 || file.empty()) {
        *error = "weston-screenshooter " + describe_status(r.status) + " and wrote no PNG: " + r.err;
        return false;
    }
    *error = read_png(file, *picture);
    // Both go even if the PNG could not be read. rmdir removes only an empty folder, so other
    // files would keep it.
    unlink(file.c_str());
    rmdir(folder.c_str());
    return error->empty();
}

std::string make_run_folder(const std::string& prefix, std::string* error) {
    // An empty TMPDIR is treated like an unset one.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards. It makes
    // the folder with mode 0700, and the wider mode lets the compositor's user reach its files
    // inside.
    if (!mkdtemp(pattern.data()) || chmod(pattern.c_str(), 0755) != 0) {
        *error = "cannot make a folder " + pattern + ": " + std::strerror(errno);
        return "";
    }
    return pattern;
}

void end_run_folder(const std::string& dir, bool keep) {
    // make_run_folder() returns "" on failure, so its result can be passed on here unchecked.
    if (dir.empty()) return;
    if (keep) {
        std::printf("kept the run's folder %s\n", dir.c_str());
        return;
    }
    std::error_code ec;
    // With an error code given, remove_all reports failure there instead of throwing; the code is
    // ignored, so leftovers do not fail a test.
    std::filesystem::remove_all(dir, ec);
}
