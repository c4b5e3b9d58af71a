// lumidrift_render: frames of the demos as pictures, without a display.
#include "args.h"
#include "picture.h"
#include "platform_null.h"
#include "render.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <unistd.h>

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
    const RenderArgs* args;
    std::uint32_t last_frame;
    std::uint32_t wanted;   // frames to write
    std::uint32_t written;  // frames written so far
    GifOutput gif;
    char error[PICTURE_ERROR_SIZE];
    // progress
    bool terminal;         // standard error is a terminal: redraw one line
    bool progress_shown;
    double start;
    double next_progress;
};

void show_progress(RenderJob& job, std::uint32_t frame) {
    std::fprintf(stderr, "%s%s: frame %u of %u, %u of %u frames written%s",
                 job.terminal ? "\r" : "", job.args->demo->name, static_cast<unsigned>(frame),
                 static_cast<unsigned>(job.last_frame), static_cast<unsigned>(job.written),
                 static_cast<unsigned>(job.wanted), job.terminal ? "" : "\n");
    std::fflush(stderr);
    job.progress_shown = true;
}

bool write_frame(Uint32 frame, const SDL_Surface* screen, void* context) {
    RenderJob& job = *static_cast<RenderJob*>(context);
    const RenderArgs& args = *job.args;
    if (frame_listed(args.frames, frame)) {
        if (args.png) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%06u.png", args.demo->name,
                          static_cast<unsigned>(frame));
            if (!write_png_frame(screen, args.folder, name, job.error, sizeof job.error))
                return false;
        }
        if (args.gif && !add_gif_frame(job.gif, screen, job.error, sizeof job.error))
            return false;
        if (args.digests) {
            std::printf("%s %u %016" PRIx64 "\n", args.demo->name, static_cast<unsigned>(frame),
                        frame_digest(screen));
        }
        ++job.written;
    }
    if (!args.quiet) {
        const double now = monotonic_seconds();
        if (now >= job.next_progress) {
            show_progress(job, frame);
            job.next_progress = now + PROGRESS_SECONDS;
        }
    }
    return true;
}

int bad_argument(const char* message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, message,
                 PROGRAM);
    return STATUS_BAD_ARGUMENT;
}

int failed(const char* message) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message);
    return STATUS_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
    static RenderArgs args;
    static RenderJob job;
    switch (parse_render_args(argc, argv, args, job.error, sizeof job.error)) {
    case ARGS_HELP:
        std::fputs(RENDER_USAGE, stdout);
        return 0;
    case ARGS_BAD:
        return bad_argument(job.error);
    case ARGS_RUN:
        break;
    }
    if (!check_output_folder(args.folder, job.error, sizeof job.error))
        return bad_argument(job.error);

    job.args = &args;
    job.last_frame = last_listed_frame(args.frames);
    job.wanted = count_listed_frames(args.frames);
    job.written = 0;
    job.terminal = isatty(STDERR_FILENO) != 0;
    job.progress_shown = false;
    job.start = monotonic_seconds();
    job.next_progress = job.start + PROGRESS_SECONDS;

    const SDL_Surface* screen = offscreen_screen();
    if (args.gif) {
        char name[64];
        std::snprintf(name, sizeof name, "%s.gif", args.demo->name);
        if (!open_gif(job.gif, args.folder, name, screen->w, screen->h, args.gif_delay_cs,
                      job.error, sizeof job.error))
            return failed(job.error);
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
        if (args.gif) abandon_gif(job.gif);
        return failed(job.error);
    }
    if (args.gif && !finish_gif(job.gif, job.error, sizeof job.error)) return failed(job.error);
    if (std::fflush(stdout) != 0) return failed("cannot write the digests");
    return 0;
}
