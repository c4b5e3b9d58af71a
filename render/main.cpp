// SPDX-License-Identifier: Zlib
// lumidrift_render: frames of the demos as pictures, without a display.
#include "args.h"
#include "picture.h"
#include "render.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* PROGRAM = "lumidrift_render";

// Exit statuses.
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENT = 2;

// A render that has been going this long shows where it is, and again after
// each further stretch of this length.
constexpr double PROGRESS_SECONDS = 1.0;

double monotonic_seconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct RenderJob {
    RenderArgs args;
    std::uint32_t last_frame;
    std::uint32_t wanted;   // frames to write
    std::uint32_t written;  // frames written so far
    std::string error;      // why the render stopped
    bool terminal;          // standard error is a terminal: progress redraws one line
    bool progress_shown;
    double start;
    double next_progress;
};

void show_progress(RenderJob& job, std::uint32_t frame) {
    std::fprintf(stderr, "%s%s: frame %u of %u, %u of %u frames written%s",
                 job.terminal ? "\r" : "", job.args.demo->name, static_cast<unsigned>(frame),
                 static_cast<unsigned>(job.last_frame), static_cast<unsigned>(job.written),
                 static_cast<unsigned>(job.wanted), job.terminal ? "" : "\n");
    std::fflush(stderr);
    job.progress_shown = true;
}

bool write_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    RenderJob& job = *static_cast<RenderJob*>(context);
    const RenderArgs& args = job.args;
    if (frame_listed(args.frames, frame)) {
        if (args.png) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%06u.png", args.demo->name,
                          static_cast<unsigned>(frame));
            job.error = write_png_frame(screen, args.folder, name);
        }
        if (args.gif && job.error.empty()) job.error = add_gif_frame(screen);
        if (!job.error.empty()) return false;
        if (args.digests)
            std::printf("%s %u %016" PRIx64 "\n", args.demo->name, static_cast<unsigned>(frame),
                        frame_digest(screen));
        ++job.written;
    }
    if (!args.quiet && monotonic_seconds() >= job.next_progress) {
        show_progress(job, frame);
        job.next_progress = monotonic_seconds() + PROGRESS_SECONDS;
    }
    return true;
}

int bad_argument(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
                 message.c_str(), PROGRAM);
    return STATUS_BAD_ARGUMENT;
}

int failed(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return STATUS_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    static RenderJob job;
    const RenderArgs& args = job.args;
    switch (parse_render_args(argc, argv, job.args, job.error)) {
    case ARGS_HELP:
        std::fputs(RENDER_USAGE, stdout);
        return 0;
    case ARGS_BAD:
        return bad_argument(job.error);
    case ARGS_RUN:
        break;
    }
    if (!PICTURE_FILES && (args.png || args.gif))
        return bad_argument("PNG and GIF files are not in this build: use --digests --no-png");
    job.error = check_output_folder(args.folder);
    if (!job.error.empty()) return bad_argument(job.error);

    job.last_frame = last_listed_frame(args.frames);
    job.wanted = count_listed_frames(args.frames);
    job.terminal = isatty(STDERR_FILENO) != 0;
    job.start = monotonic_seconds();
    job.next_progress = job.start + PROGRESS_SECONDS;
    // A digest line goes out with its frame, so a render cut short by a
    // signal still tells every frame it finished.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    remove_temp_files_on_signals();

    if (args.gif) {
        const std::string name = std::string(args.demo->name) + ".gif";
        job.error = open_gif(args.folder, name.c_str(), args.gif_delay_cs);
        if (!job.error.empty()) return failed(job.error);
    }
    const bool ok =
        run_offscreen(*args.demo->hooks, args.seed, job.last_frame, write_frame, &job);
    if (job.progress_shown) {
        if (job.terminal) std::fputc('\n', stderr);
        std::fprintf(stderr, "%s: %u frames drawn, %u written, in %.1f s\n", args.demo->name,
                     static_cast<unsigned>(job.last_frame), static_cast<unsigned>(job.written),
                     monotonic_seconds() - job.start);
    }
    if (!ok) {
        if (args.gif) abandon_gif();
        return failed(job.error);
    }
    if (args.gif) job.error = finish_gif();
    if (!job.error.empty()) return failed(job.error);
    if (std::fflush(stdout) != 0) return failed("cannot write the digests");
    return 0;
}
