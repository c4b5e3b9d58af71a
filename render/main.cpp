// SPDX-License-Identifier: Zlib
// lumidrift_render: frames of the demos as pictures, without a display.
#include "args.h"
#include "command_line.h"
#include "picture.h"
#include "render.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Whether node's own standard error is a terminal: emscripten's file system
// takes every standard stream for one.
EM_JS(int, node_stderr_is_terminal, (), { return require('tty').isatty(2) ? 1 : 0; });
#endif

namespace {

constexpr const char* PROGRAM = "lumidrift_render";

// A render that has been going this long shows where it is, and again after
// each further stretch of this length; and one that took this long ends with
// a closing line.
constexpr double PROGRESS_SECONDS = 1.0;

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool stderr_is_terminal() {
#ifdef __EMSCRIPTEN__
    return node_stderr_is_terminal() != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Descriptors 0, 1 and 2 are the standard streams whatever the user closed
// (">&-"): each one closed is taken by /dev/null opened for reading only,
// so that no file this process opens gets it, and a write to a stream the
// user closed fails instead of landing in a picture.
bool take_standard_descriptors() {
// Node's file system always has all three; a Windows process is given all
// three by its C library, a missing handle standing for NUL.
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int taken = open("/dev/null", O_RDONLY);  // the lowest free one: fd
        if (taken != fd) return false;
    }
#endif
    return true;
}

// Whether standard output is the very terminal that standard error is, so
// that the digest lines and the progress line share its screen.
bool stdout_is_the_stderr_terminal() {
    struct stat out, err;
    return isatty(STDOUT_FILENO) && fstat(STDOUT_FILENO, &out) == 0 &&
           fstat(STDERR_FILENO, &err) == 0 && S_ISCHR(out.st_mode) && out.st_rdev == err.st_rdev;
}

// What the sink of the frames keeps from one frame to the next.
struct RenderJob {
    RenderArgs args;
    PictureFolder folder;
    std::uint32_t last_frame;
    std::uint32_t wanted;   // frames to write
    std::uint32_t written;  // frames written so far
    std::string error;      // why the render stopped
    bool terminal;          // standard error is a terminal: progress redraws one line
    bool digests_below_progress;  // the digests go to that terminal too
    bool show_progress;
    bool progress_shown;
    char progress_line[160];  // the last progress line, as written
    int progress_length;
    double start;
    double next_progress;
};

std::string failed_write(const char* what) {
    return std::string("cannot write ") + what + ": " + std::strerror(errno);
}

bool write_progress_line(const RenderJob& job) {
    return write_all(STDERR_FILENO, job.progress_line,
                     static_cast<std::size_t>(job.progress_length));
}

// What the progress and closing lines count: frames written as pictures,
// or, with no picture asked for, digests printed.
const char* what_is_written(const RenderArgs& args, std::uint32_t count) {
    if (args.png || args.gif || args.y4m) return count == 1 ? "frame written" : "frames written";
    return count == 1 ? "digest printed" : "digests printed";
}

bool show_progress(RenderJob& job, std::uint32_t frame) {
    job.progress_shown = true;
    job.progress_length =
        std::snprintf(job.progress_line, sizeof job.progress_line,
                      "%s%s: frame %u of %u, %u of %u %s%s", job.terminal ? "\r" : "",
                      job.args.demo->name, static_cast<unsigned>(frame),
                      static_cast<unsigned>(job.last_frame), static_cast<unsigned>(job.written),
                      static_cast<unsigned>(job.wanted), what_is_written(job.args, job.wanted),
                      job.terminal ? "" : "\n");
    if (write_progress_line(job)) return true;
    job.error = failed_write("the progress to standard error");
    return false;
}

// On a terminal that shows both, the progress line, which ends in no
// newline, is blanked before a digest line and drawn again below it, so
// that the two never run together.
bool blank_progress(const RenderJob& job) {
    char blank[sizeof job.progress_line + 1];
    std::memset(blank, ' ', sizeof blank);
    blank[0] = '\r';
    blank[job.progress_length] = '\r';
    return write_all(STDERR_FILENO, blank, static_cast<std::size_t>(job.progress_length) + 1);
}

bool print_digest(RenderJob& job, Uint32 frame, const SDL_Surface* screen) {
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %u %016" PRIx64 "\n",
                                     job.args.demo->name, static_cast<unsigned>(frame),
                                     frame_digest(screen));
    const bool under_progress = job.digests_below_progress && job.progress_shown;
    if (under_progress && !blank_progress(job)) {
        job.error = failed_write("the progress to standard error");
        return false;
    }
    // A line goes out with its frame, so a render cut short by a signal
    // still tells every frame it finished.
    if (!write_all(STDOUT_FILENO, line, static_cast<std::size_t>(length))) {
        job.error = failed_write("the digests to standard output");
        return false;
    }
    if (under_progress && !write_progress_line(job)) {
        job.error = failed_write("the progress to standard error");
        return false;
    }
    return true;
}

bool write_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    RenderJob& job = *static_cast<RenderJob*>(context);
    const RenderArgs& args = job.args;
    if (frame_listed(args.frames, frame)) {
        if (args.png) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%06u.png", args.demo->name,
                          static_cast<unsigned>(frame));
            job.error = write_png_frame(screen, job.folder, name);
        }
        if (args.gif && job.error.empty()) job.error = add_gif_frame(screen);
        if (args.y4m && job.error.empty()) job.error = add_y4m_frame(screen);
        if (!job.error.empty()) return false;
        if (args.digests && !print_digest(job, frame, screen)) return false;
        ++job.written;
    }
    if (job.show_progress && monotonic_seconds() >= job.next_progress) {
        if (!show_progress(job, frame)) return false;
        job.next_progress = monotonic_seconds() + PROGRESS_SECONDS;
    }
    return true;
}

int print_text(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    return failed(PROGRAM, failed_write("to standard output"));
}

// Opens the GIF and the video asked for.
std::string open_streams(const RenderJob& job) {
    const RenderArgs& args = job.args;
    std::string error;
    if (args.gif) error = open_gif(job.folder, (std::string(args.demo->name) + ".gif").c_str(),
                                   args.gif_delay_cs);
    if (args.y4m && error.empty()) {
        error = open_y4m(job.folder, (std::string(args.demo->name) + ".y4m").c_str(), args.fps);
        if (!error.empty() && args.gif) abandon_gif();
    }
    return error;
}

// Ends the GIF and the video: renamed into place when every frame went in
// (ok), dropped otherwise.
std::string close_streams(const RenderArgs& args, bool ok) {
    std::string error;
    if (args.gif) {
        if (ok) error = finish_gif();
        else abandon_gif();
    }
    if (args.y4m) {
        if (ok && error.empty()) error = finish_y4m();
        else abandon_y4m();
    }
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    if (!take_standard_descriptors())
        return failed(PROGRAM, "cannot open /dev/null for a closed standard stream");
    static RenderJob job;
    const RenderArgs& args = job.args;
    switch (parse_render_args(argc, argv, job.args, job.error)) {
    case ARGS_HELP: return print_text(render_usage());
    case ARGS_VERSION: return print_text((std::string(RENDER_VERSION) + "\n").c_str());
    case ARGS_BAD: return bad_argument(PROGRAM, job.error);
    case ARGS_RUN: break;
    }
    const bool pictures = args.png || args.gif || args.y4m;
    if (!PICTURE_FILES && pictures)
        return bad_argument(PROGRAM, "pictures are not in this build: use --digests --no-png");
    // As gzip does: what a terminal would show of a picture is garbage, and
    // it may set the terminal's modes.
    if (args.to_standard_output && pictures && isatty(STDOUT_FILENO))
        return bad_argument(PROGRAM, "will not write a picture to a terminal: send standard "
                                     "output to a file or a pipe");
    job.folder = {-1, args.folder};
    if (!args.to_standard_output) {
        job.error = open_output_folder(args.folder, job.folder.fd);
        if (!job.error.empty()) return bad_argument(PROGRAM, job.error);
    }

    job.last_frame = last_listed_frame(args.frames);
    job.wanted = count_listed_frames(args.frames);
    job.terminal = stderr_is_terminal();
    job.digests_below_progress = job.terminal && args.digests && stdout_is_the_stderr_terminal();
    job.show_progress = args.progress == PROGRESS_ALWAYS ||
                        (args.progress == PROGRESS_ON_A_TERMINAL && job.terminal);
    job.start = monotonic_seconds();
    job.next_progress = job.start + PROGRESS_SECONDS;
    prepare_picture_files();

    job.error = open_streams(job);
    if (!job.error.empty()) return failed(PROGRAM, job.error);
    bool ok = run_offscreen(*args.demo->hooks, args.seed, job.last_frame, write_frame, &job);
    if (ok) job.error = close_streams(args, true);
    else close_streams(args, false);
    ok = ok && job.error.empty();

    const double seconds = monotonic_seconds() - job.start;
    if (args.progress != PROGRESS_NEVER && (job.progress_shown || seconds >= PROGRESS_SECONDS) &&
        ok) {
        char line[160];
        const int length =
            std::snprintf(line, sizeof line, "%s%s: %u frames drawn, %u %s, in %.1f s\n",
                          job.progress_shown && job.terminal ? "\n" : "", args.demo->name,
                          static_cast<unsigned>(job.last_frame),
                          static_cast<unsigned>(job.written), what_is_written(args, job.written), seconds);
        if (!write_all(STDERR_FILENO, line, static_cast<std::size_t>(length))) {
            ok = false;
            job.error = failed_write("the closing line to standard error");
        }
    } else if (job.progress_shown && job.terminal) {
        std::fputc('\n', stderr);  // the error line below the progress
    }
    return ok ? 0 : failed(PROGRAM, job.error);
}
