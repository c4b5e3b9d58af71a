// SPDX-License-Identifier: Zlib
#include "support.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Supplies test programs with exact float bits, surfaces with checkable padding, child processes
// held to deadlines, and X displays that work or go silent. Process launches meet in spawn_child,
// which does its allocating before the fork; run_child and start_xvfb build a launch, hand it over
// and then read a pipe. The calls that end a child by a deadline go through wait_for_exit, which
// reaps it even when it has to kill it. FreezingRelay runs its own thread, which shares the
// object's fields with the caller, so they are set before the thread starts and its descriptors
// are closed only after the join.
extern char** environ;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- numbers ------------------------------------------------------------------

std::uint32_t bits(float value) {
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would: 1.0f gives 0x3F800000.
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// Same copy at 64 bits. 0.0 and -0.0 compare equal as doubles, but here give 0 and
// 0x8000000000000000.
std::uint64_t bits(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// ---- files --------------------------------------------------------------------

std::string read_file(const std::string& path) {
    // Reads to the end of the stream without asking for a size first, which is why process_state
    // can use it on /proc files, whose reported size is 0. If the open fails nothing is inserted
    // and the text stays empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- surfaces -----------------------------------------------------------------

TestSurface::TestSurface(int w, int h, int pitch) {
    // With w = 5 the default pitch is 20 bytes, 5 words. A pitch of 32 gives 8 words a row, 3 of
    // them padding.
    if (pitch == 0) pitch = 4 * w;
    memory.assign(static_cast<std::size_t>(pitch / 4) * h, 0);
    // SDL uses this memory in place and does not copy it, so the vector must not be resized or
    // reassigned while the surface exists.
    surface = SDL_CreateRGBSurfaceFrom(memory.data(), w, h, 32, pitch, 0x00FF0000u, 0x0000FF00u,
                                       0x000000FFu, 0);
}

// The body runs before the members are destroyed, so the surface goes before the pixels it points
// to. SDL does not free pixels it was handed this way.
TestSurface::~TestSurface() { SDL_FreeSurface(surface); }

// Steps by pitch, not by w: with a pitch of 32 bytes, (2, 3) is word 3 * 8 + 2 = 26. There is no
// bounds check. The const covers only the SDL_Surface struct, so the word can be written through
// the result.
Uint32& surface_word(const SDL_Surface* surface, int column, int row) {
    return static_cast<Uint32*>(surface->pixels)[static_cast<std::size_t>(row) * (surface->pitch / 4) +
                                                 column];
}

// Filling the padding too lets words_other_than show later whether drawing ran past the right edge
// of a row.
void fill_surface(const SDL_Surface* surface, Uint32 value) {
    for (int row = 0; row < surface->h; ++row)
        for (int column = 0; column < surface->pitch / 4; ++column)
            surface_word(surface, column, row) = value;
}

// A word overwritten with the very value looked for cannot be told from an untouched one, so the
// fill value should be one the drawing does not produce.
std::set<Px> words_other_than(const SDL_Surface* surface, Uint32 value) {
    std::set<Px> result;
    for (int row = 0; row < surface->h; ++row)
        for (int column = 0; column < surface->pitch / 4; ++column)
            if (surface_word(surface, column, row) != value) result.insert({column, row});
    return result;
}

// Compares w words of each row, so the two pitches may differ. The top byte of a pixel counts
// although the surfaces made here give it no colour mask.
bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return false;
    for (int row = 0; row < a->h; ++row)
        if (std::memcmp(&surface_word(a, 0, row), &surface_word(b, 0, row),
                        static_cast<std::size_t>(a->w) * 4) != 0)
            return false;
    return true;
}

// ---- child processes ----------------------------------------------------------

std::vector<std::string> inherited_environment() {
    std::vector<std::string> env;
    // environ ends with a null pointer, not a count.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

// Removing first drops duplicates of the name as well, so exactly one entry is left, now at the
// end of the list.
void set_variable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    remove_variable(env, name);
    env.push_back(name + "=" + value);
}

void remove_variable(std::vector<std::string>& env, const std::string& name) {
    // The "=" belongs to the prefix so that removing DISPLAY leaves a variable such as
    // DISPLAY_MODE alone. An entry shorter than the prefix simply compares unequal.
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& var) { return var.compare(0, prefix.size(), prefix) == 0; });
}

pid_t spawn_child(const ChildLaunch& child) {
    // Built before the fork, because allocating in the child could hang on a lock another thread
    // held at that moment. The pointers refer to the launch's own strings, so the launch must stay
    // unchanged until the fork; execve does not write through them.
    std::vector<char*> argv, envp;
    for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : child.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* cwd = child.cwd.empty() ? nullptr : child.cwd.c_str();
    // An empty argv is refused here, before any process exists, with the same -1 as a failed fork.
    if (argv[0] == nullptr) return -1;

    const pid_t pid = fork();
    if (pid != 0) return pid;
    // In the child only async-signal-safe calls until execve.
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) _exit(127);
    // dup2 leaves the close-on-exec flag off the copy, so 0, 1 and 2 survive execve while
    // originals opened with O_CLOEXEC vanish. CLOSED_FD is negative too: such a stream first gets
    // /dev/null and is closed below.
    dup2(child.in_fd >= 0 ? child.in_fd : null_fd, 0);
    dup2(child.out_fd >= 0 ? child.out_fd : null_fd, 1);
    dup2(child.err_fd >= 0 ? child.err_fd : null_fd, 2);
    if (child.in_fd == CLOSED_FD) close(0);
    if (child.out_fd == CLOSED_FD) close(1);
    if (child.err_fd == CLOSED_FD) close(2);
    // Clears close-on-exec, so the descriptor reaches the new program under the same number, which
    // start_xvfb puts on Xvfb's command line.
    if (child.pass_fd >= 0) fcntl(child.pass_fd, F_SETFD, 0);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The one number serves as both user and group id.
    if (child.user != 0 && (setgroups(0, nullptr) != 0 || setgid(child.user) != 0 || setuid(child.user) != 0))
        _exit(127);
    // Soft and hard limit are both set, so an unprivileged child cannot raise it again.
    const rlimit file_size{child.file_size_limit, child.file_size_limit};
    if (child.file_size_limit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &file_size) != 0) _exit(127);
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(127);
    // Done after the change of user, so the directory must be open to that user. A relative
    // argv[0] is then resolved from here.
    if (cwd && chdir(cwd) != 0) _exit(127);
    // As a user's shell starts it, whatever this process ignores or blocks
    // (but for what the launch asks): first the actions, then the mask, so a
    // signal already sent is taken.
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    // An ignored signal stays ignored across execve, and so does the mask set below.
    if (child.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    if (child.block_quit_signals) {
        sigaddset(&mask, SIGINT);
        sigaddset(&mask, SIGTERM);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

namespace {

// With WNOHANG waitpid returns 0 while the child still runs, and only its pid means that it was
// reaped and *status filled in.
bool reap_if_ended(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

// Never negative, since poll takes a negative timeout as forever. Less than a whole millisecond
// left rounds down to 0.
milliseconds left_until(Clock::time_point deadline) {
    return std::max(milliseconds(0),
                    std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

}  // namespace

bool wait_for_exit(pid_t pid, milliseconds timeout, int* status) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Checked before the clock, so a child that has already ended counts as in time even with
        // a timeout of 0.
        if (reap_if_ended(pid, status)) return true;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    kill(pid, SIGKILL);
    // Blocks until the killed child is gone, so no zombie remains. *status then normally tells of
    // SIGKILL.
    waitpid(pid, status, 0);
    return false;
}

// Decodes the raw wait status: 32512 (127 * 256) reads "exited with status 127", 9 reads "killed
// by signal 9".
std::string describe_status(int status) {
    std::ostringstream s;
    if (WIFEXITED(status))
        s << "exited with status " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "killed by signal " << WTERMSIG(status);
    else
        s << "wait status " << status;
    return s.str();
}

// Call this, and wait, only while pid names a child not yet reaped: waitpid takes -1 to mean any
// child.
bool ChildGuard::ended(int* status) {
    if (!reap_if_ended(pid, status)) return false;
    pid = -1;
    return true;
}

bool ChildGuard::wait(milliseconds timeout, int* status) {
    const bool in_time = wait_for_exit(pid, timeout, status);
    pid = -1;
    return in_time;
}

ChildGuard::~ChildGuard() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int ChildResult::exit_code() const {
    // 127 may be the program's own status or spawn_child's sign that it could not launch.
    return started && finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildResult run_child(const ChildLaunch& child, milliseconds timeout) {
    ChildResult result;
    int out[2], err[2];
    // Close-on-exec keeps the pipes' original descriptors out of the child; it holds only the
    // copies on 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    ChildLaunch launch = child;
    launch.out_fd = out[1];
    launch.err_fd = err[1];
    // One deadline covers both the reading and the wait for the exit, so the two together share
    // the timeout.
    const Clock::time_point deadline = Clock::now() + timeout;
    const pid_t pid = spawn_child(launch);
    // The parent must drop its write ends, or read would never report the end of the output.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    result.started = true;

    // Both pipes are drained together, so a child that fills one while the
    // other is being read never blocks.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open_pipes = 2;
    char buffer[4096];
    while (open_pipes > 0) {
        const milliseconds left = left_until(deadline);
        // Also the way out when the child has ended but a process it started still holds a pipe
        // open. wait_for_exit below then still finds the child ended in time.
        if (left.count() == 0) break;
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN: a hang-up may arrive alone, and the read then
            // returns 0 and closes this pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll skips it from now on
                --open_pipes;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    result.finished = wait_for_exit(pid, left_until(deadline), &result.status);
    return result;
}

// ---- an X server --------------------------------------------------------------

namespace {
constexpr milliseconds XVFB_START_TIMEOUT{10000};
constexpr milliseconds XVFB_STOP_TIMEOUT{5000};
constexpr milliseconds XVFB_POLL_STEP{20};
}  // namespace

// Does nothing to a process when pid is not positive, so it may be called twice or after a failed
// start. A server that outlasts the stop timeout is killed by wait_for_exit.
void stop_xvfb(XServer* server) {
    if (server->pid > 0) {
        kill(server->pid, SIGTERM);
        kill(server->pid, SIGCONT);  // a stopped server takes the SIGTERM too
        int status;
        wait_for_exit(server->pid, XVFB_STOP_TIMEOUT, &status);
    }
    server->pid = -1;
    server->display.clear();
}

bool start_xvfb(const std::string& log_dir, XServer* server, std::string* error, const std::string& screen,
                const std::vector<std::string>& more) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot prepare for Xvfb";
        return false;
    }
    const std::string log = log_dir + "/xvfb.log";
    ChildLaunch child;
    // Only the abstract socket, which a display number cannot share: a
    // server that also listens on /tmp/.X11-unix/XN takes a number whose
    // abstract socket another server holds, and that server's clients then
    // reach this one (Xlib tries the abstract socket first).
    child.argv = {LUMIDRIFT_XVFB, "-displayfd", std::to_string(fds[1]), "-noreset",
                  "-screen", "0", screen, "-nolisten", "tcp", "-nolisten", "unix"};
    child.argv.insert(child.argv.end(), more.begin(), more.end());
    child.env = inherited_environment();
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH", "LD_PRELOAD"})
        remove_variable(child.env, name);
    // If the log cannot be opened this is -1, which spawn_child turns into /dev/null, and the
    // server starts all the same.
    child.err_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    child.pass_fd = fds[1];
    server->pid = spawn_child(child);
    if (child.err_fd >= 0) close(child.err_fd);
    // With only Xvfb holding the write end, a server that dies early ends the read at once instead
    // of using up the start timeout.
    close(fds[1]);

    // Xvfb writes the display number it chose, then a newline, once it
    // accepts connections.
    std::string number;
    const Clock::time_point deadline = Clock::now() + XVFB_START_TIMEOUT;
    // The number may arrive in pieces, "1" and then "2\n", so reading goes on until the newline.
    // The short poll step brings the loop back to the clock.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(XVFB_POLL_STEP.count())) <= 0) continue;
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, size_t(n));
    }
    close(fds[0]);
    number = number.substr(0, number.find('\n'));
    // A failed fork, an early exit and an answer that is not a number all end here. stop_xvfb
    // copes with each, including a pid of -1.
    if (server->pid <= 0 || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        *error = "Xvfb did not report a display:\n" + read_file(log);
        stop_xvfb(server);
        return false;
    }
    server->display = ":" + number;
    return true;
}

// ---- displays that stop answering ---------------------------------------------

namespace {

// The state letter of /proc/PID/stat, after the command name in parentheses.
char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // Searches from the end because a command name may itself contain parentheses: in "42 (a) b) T
    // 1" the last one leads to T, two characters on. An unreadable file gives '\0'.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// A Unix socket address for an X display number: the abstract name X
// servers listen on (Linux), or the file in /tmp/.X11-unix.
sockaddr_un x_socket_address(int number, bool abstract, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    // An abstract name starts with a zero byte, already there in the cleared address, so the text
    // moves up by one. The length must be exact, as trailing zero bytes would count as part of an
    // abstract name.
    char* name = address.sun_path + (abstract ? 1 : 0);
    std::memcpy(name, path.data(), path.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
    return address;
}

// Writes everything, or fails.
bool write_all(int fd, const char* data, std::size_t size) {
    // write may take only part of the data, so the pointer and the size advance by what was taken.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool stop_process(pid_t pid, milliseconds timeout) {
    if (kill(pid, SIGSTOP) != 0) return false;
    const Clock::time_point deadline = Clock::now() + timeout;
    // kill returns before the stop has taken effect, so the state is polled. A process that goes
    // away meanwhile never shows T and runs into the deadline.
    while (process_state(pid) != 'T') {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

bool SilentDisplay::open(std::string* error) {
    constexpr int X_TCP_PORT = 6000;
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        *error = std::string("no socket: ") + std::strerror(errno);
        return false;
    }
    // Display numbers well above those X servers pick for themselves.
    for (int number = 200; number < 1200; ++number) {
        // Display 200 means port 6200, and the last one tried, 1199, means 7199. A failed bind
        // leaves the socket usable for the next number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(X_TCP_PORT + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) continue;
        if (listen(listener, 16) != 0) break;
        display = "127.0.0.1:" + std::to_string(number);
        return true;
    }
    *error = "no free port for a silent display";
    close(listener);
    // Reset so that the destructor does not close the same number again.
    listener = -1;
    return false;
}

SilentDisplay::~SilentDisplay() {
    if (listener >= 0) close(listener);
}

bool FreezingRelay::start(const std::string& server, const std::string& folder, const std::string& name,
                          std::string* error) {
    name_ = name;
    server_ = server;
    // Needs a colon and then digits alone, so ":7" passes and ":7.0" does not. relay() relies on
    // this when it converts the number.
    if (server.size() < 2 || server[0] != ':' || server.find_first_not_of("0123456789", 1) != std::string::npos) {
        *error = "not a local display: " + server;
        return false;
    }
    // The watch is in place before start returns, so a file made afterwards is not missed; one
    // already in the folder raises no event. It must not block, because file_appeared reads until
    // nothing is left.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ < 0 || inotify_add_watch(watch_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        *error = "cannot watch " + folder + ": " + std::strerror(errno);
        return false;
    }
    if (pipe2(stop_, O_CLOEXEC) != 0) {
        *error = "cannot prepare the relay";
        return false;
    }
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Display numbers far above those X servers pick for themselves, so that
    // none of them meets the relay's name.
    for (int number = 3000 + static_cast<int>(getpid() % 1000) * 10, tries = 0; listener_ >= 0 && tries < 1000;
         ++number, ++tries) {
        socklen_t length;
        const sockaddr_un address = x_socket_address(number, true, &length);
        if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) != 0) continue;
        if (listen(listener_, 16) != 0) break;
        // Appended, not ":" + a string: gcc 12 at -O3 warns of an overlap
        // in the insertion that cannot be.
        display_ = std::string(":").append(std::to_string(number));
        // Comes last, since the thread reads the fields without a lock; only frozen_ is atomic.
        thread_ = std::thread([this] { relay(); });
        return true;
    }
    *error = "no free display number for the relay";
    return false;
}

// The stop byte wakes the thread even when frozen, as relay() still polls that pipe. The join must
// precede the closing, or the thread could use closed or reused descriptors.
FreezingRelay::~FreezingRelay() {
    if (thread_.joinable()) {
        const char stop = 's';
        write_all(stop_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : {listener_, watch_, stop_[0], stop_[1]})
        if (fd >= 0) close(fd);
}

// Empties the queue of events, dropping those for other files, and stops at the first match. A
// false answer means that nothing was queued any more.
bool FreezingRelay::file_appeared() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watch_, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && name_ == event->name) return true;
            // Events vary in size: the header is followed by len bytes of name, padded with zeros.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void FreezingRelay::relay() {
    const int server_number = std::stoi(server_.substr(1));
    // Each client's connection and its own connection to the server, as
    // pairs: fds[2k] the client's, fds[2k + 1] the server's; -1 once closed.
    std::vector<int> fds;
    const auto connect_to_server = [&]() -> int {
        // The abstract name comes first, as in Xlib; the socket file serves a server that does not
        // listen on the abstract one.
        for (const bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length;
            const sockaddr_un address = x_socket_address(server_number, abstract, &length);
            if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
            if (fd >= 0) close(fd);
        }
        return -1;
    };
    char buffer[65536];
    for (;;) {
        // Rebuilt on each pass, with the stop pipe at 0 and the listener at 1. Once frozen only
        // the stop pipe is polled, so the thread sleeps until destruction while the connections
        // stay open and unread.
        std::vector<pollfd> polled = {{stop_[0], POLLIN, 0}};
        if (!frozen_) {
            polled.push_back({listener_, POLLIN, 0});
            for (const int fd : fds)
                if (fd >= 0) polled.push_back({fd, POLLIN, 0});
        }
        if (poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) break;
        if (polled[0].revents != 0) break;
        for (std::size_t i = 1; i < polled.size() && !frozen_; ++i) {
            if (polled[i].revents == 0) continue;
            if (polled[i].fd == listener_) {
                const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                const int to_server = connect_to_server();
                if (to_server < 0) {
                    close(client);
                    continue;
                }
                fds.push_back(client);
                fds.push_back(to_server);
                continue;
            }
            // Not found means that this pass already closed the descriptor along with its peer, as
            // when both ends hang up together. The listener's turn comes before any such close, so
            // a new connection cannot have taken the number.
            const auto at = std::find(fds.begin(), fds.end(), polled[i].fd) - fds.begin();
            if (at == static_cast<long>(fds.size())) continue;
            const ssize_t n = read(fds[at], buffer, sizeof buffer);
            // Whatever was read after the file appeared stays here: checked
            // after the read, the file's event is already queued by then for
            // any byte written after it appeared.
            if (file_appeared()) frozen_ = true;
            if (frozen_) break;
            // Flipping the lowest bit gives the other half of the pair: 4 and 5 lead to each
            // other. This holds only while descriptors are added in twos and closed slots stay in
            // place as -1.
            const std::size_t peer = static_cast<std::size_t>(at ^ 1);
            // An end of stream or an error on one side closes both, so each side sees the other
            // leave.
            if (n <= 0 || !write_all(fds[peer], buffer, static_cast<std::size_t>(n))) {
                close(fds[at]);
                close(fds[peer]);
                fds[at] = fds[peer] = -1;
            }
        }
    }
    // Only on the way out are the connections still open closed, so clients of a frozen relay see
    // silence until then, not a hang-up.
    for (const int fd : fds)
        if (fd >= 0) close(fd);
}
