// SPDX-License-Identifier: Zlib
#include "picture.h"

#include "demo.h"

#include <gif_lib.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

const bool PICTURE_FILES = true;

namespace {

// ---- files under a temporary name -------------------------------------------

// Those a user sends, and SIGPIPE: the reader of the digests gone (| head).
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct OutputFile {
    std::string final_path;
    char temp_path[4096];
    int fd = -1;        // -1 once closed or handed to a writer
    bool live = false;  // the temporary file exists
};

// The two files a render can have open at once, static so that the signal
// handler finds them. Their temp_path and live change only while the handled
// signals are held back, so the handler never sees a name half made, nor
// one already renamed into place.
OutputFile png_file, gif_file;

sigset_t hold_signals() {
    sigset_t set, old;
    sigemptyset(&set);
    for (int s : HANDLED_SIGNALS) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

void release_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Only async-signal-safe calls. The signal is blocked while this runs, so
// raise leaves it pending until the return, when its default action ends
// the process.
void remove_temp_files_and_end(int signal_number) {
    for (const OutputFile* file : {&png_file, &gif_file})
        if (file->live) unlink(file->temp_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string open_output_file(OutputFile& file, const char* folder, const char* name) {
    file.final_path = std::string(folder) + "/" + name;
    const int length =
        std::snprintf(file.temp_path, sizeof file.temp_path, "%s/.%s.XXXXXX", folder, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof file.temp_path)
        return "path of '" + std::string(name) + "' in '" + folder + "' is too long";
    const sigset_t old = hold_signals();
    file.fd = mkstemp(file.temp_path);
    const int reason = errno;
    file.live = file.fd >= 0;
    release_signals(old);
    if (file.fd < 0)
        return "cannot create a file in folder '" + std::string(folder) +
               "': " + std::strerror(reason);
    // mkstemp makes the file private; a picture is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file.fd, 0666 & ~mask);
    return "";
}

// Closes the file if still open, then renames it into place (keep) or
// removes it. Gives "" or why the rename failed; the file is then removed.
std::string end_output_file(OutputFile& file, bool keep) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    std::string error;
    const sigset_t old = hold_signals();
    if (keep && std::rename(file.temp_path, file.final_path.c_str()) != 0)
        error = "cannot rename '" + std::string(file.temp_path) + "' to '" + file.final_path +
                "': " + std::strerror(errno);
    if (!keep || !error.empty()) unlink(file.temp_path);
    file.live = false;
    release_signals(old);
    return error;
}

// ---- GIF state --------------------------------------------------------------

GifFileType* gif;
int gif_delay_cs;

std::string gif_failure(const char* what, int code) {
    const char* reason = GifErrorString(code);
    return std::string("giflib: ") + what + ": " + (reason ? reason : "unknown error");
}

}  // namespace

void remove_temp_files_on_signals() {
    for (int s : HANDLED_SIGNALS) {
        struct sigaction action = {}, old = {};
        action.sa_handler = remove_temp_files_and_end;
        sigemptyset(&action.sa_mask);
        for (int other : HANDLED_SIGNALS) sigaddset(&action.sa_mask, other);
        sigaction(s, nullptr, &old);
        if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

std::string write_png_frame(const SDL_Surface* screen, const char* folder, const char* name) {
    const auto* pixels = static_cast<const std::uint32_t*>(screen->pixels);
    const int count = SCREEN_W * SCREEN_H;
    bool grey = true;
    for (int i = 0; i < count && grey; ++i)
        grey = ((pixels[i] >> 8) & 0xFFu) == (pixels[i] & 0xFFu) &&
               ((pixels[i] >> 16) & 0xFFu) == (pixels[i] & 0xFFu);
    // The frame as libpng's simplified writer takes it: grey bytes or RGB
    // triples. Kept from frame to frame, so a render allocates it once.
    static std::vector<png_byte> bytes;
    bytes.resize(static_cast<std::size_t>(count) * (grey ? 1 : 3));
    png_byte* b = bytes.data();
    for (int i = 0; i < count; ++i) {
        if (!grey) {
            *b++ = static_cast<png_byte>(pixels[i] >> 16);
            *b++ = static_cast<png_byte>(pixels[i] >> 8);
        }
        *b++ = static_cast<png_byte>(pixels[i]);
    }

    std::string error = open_output_file(png_file, folder, name);
    if (!error.empty()) return error;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = SCREEN_W;
    image.height = SCREEN_H;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    // No row filter and light deflate: a frame is mostly black runs between
    // small crosses, so this is some 3 times faster than the default for files
    // about 15 % larger.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // Written through the descriptor mkstemp gave, never the name opened
    // again. libpng checks every write and fclose the last one: a full disk
    // fails here.
    const std::string temp = png_file.temp_path;
    if (std::FILE* out = fdopen(png_file.fd, "wb")) {
        png_file.fd = -1;  // the stream owns it
        if (!png_image_write_to_stdio(&image, out, 0, bytes.data(), 0, nullptr))
            error = "cannot write '" + temp + "': " + image.message;
        if (std::fclose(out) != 0 && error.empty())
            error = "cannot write '" + temp + "': " + std::strerror(errno);
    } else {
        error = "cannot write '" + temp + "': " + std::strerror(errno);
    }
    return end_output_file(png_file, error.empty()) + error;  // at most one is not ""
}

std::string open_gif(const char* folder, const char* name, int delay_cs) {
    std::string error = open_output_file(gif_file, folder, name);
    if (!error.empty()) return error;
    int code = 0;
    gif = EGifOpenFileHandle(gif_file.fd, &code);
    if (!gif) {
        end_output_file(gif_file, false);
        return gif_failure("cannot start the GIF", code);
    }
    gif_file.fd = -1;  // giflib closes it
    gif_delay_cs = delay_cs;

    GifColorType greys[256];
    for (int i = 0; i < 256; ++i)
        greys[i].Red = greys[i].Green = greys[i].Blue = static_cast<GifByteType>(i);
    ColorMapObject* palette = GifMakeMapObject(256, greys);
    EGifSetGifVersion(gif, true);
    const bool ok = palette && EGifPutScreenDesc(gif, SCREEN_W, SCREEN_H, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    // The application block that makes viewers loop the animation forever.
    static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, LOOP_FOREVER) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK) {
        error = gif_failure("cannot write the GIF's header", gif->Error);
        abandon_gif();
    }
    return error;
}

std::string add_gif_frame(const SDL_Surface* screen) {
    GraphicsControlBlock timing = {};
    timing.DisposalMode = DISPOSAL_UNSPECIFIED;
    timing.DelayTime = gif_delay_cs;
    timing.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const int length = static_cast<int>(EGifGCBToExtension(&timing, extension));
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, SCREEN_W, SCREEN_H, false, nullptr) == GIF_OK;
    const auto* pixels = static_cast<const std::uint32_t*>(screen->pixels);
    GifByteType row[SCREEN_W];
    for (int y = 0; y < SCREEN_H && ok; ++y) {
        for (int x = 0; x < SCREEN_W; ++x)
            row[x] = static_cast<GifByteType>(pixels[y * SCREEN_W + x] >> 8);
        ok = EGifPutLine(gif, row, SCREEN_W) == GIF_OK;
    }
    return ok ? "" : gif_failure("cannot write a frame", gif->Error);
}

std::string finish_gif() {
    int code = 0;
    const bool closed = EGifCloseFile(gif, &code) == GIF_OK;
    gif = nullptr;
    if (closed) return end_output_file(gif_file, true);
    end_output_file(gif_file, false);
    return gif_failure("cannot finish the GIF", code);
}

void abandon_gif() {
    int code = 0;
    if (gif) EGifCloseFile(gif, &code);
    gif = nullptr;
    end_output_file(gif_file, false);
}
