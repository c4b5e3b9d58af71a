#include "picture.h"

#include "render.h"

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

// ---- files under a temporary name -------------------------------------------

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary files open now, at most a PNG and the GIF, for the signal
// handler. They change only while the handled signals are held back, so the
// handler never sees a name being made or one already renamed into place.
OutputFile* open_files[2];

sigset_t hold_signals() {
    sigset_t set, old;
    sigemptyset(&set);
    for (int s : HANDLED_SIGNALS) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

void release_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Only async-signal-safe calls: unlink, signal, raise. The signal is blocked
// while this runs, so raise leaves it pending until the return, when the
// default action ends the process.
void remove_temp_files_and_end(int signal_number) {
    for (OutputFile* file : open_files)
        if (file) unlink(file->temp_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

std::string open_output_file(OutputFile& file, const char* folder, const char* name) {
    file.fd = -1;
    file.final_path = std::string(folder) + "/" + name;
    const int length =
        std::snprintf(file.temp_path, sizeof file.temp_path, "%s/.%s.XXXXXX", folder, name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof file.temp_path)
        return "path of '" + std::string(name) + "' in '" + folder + "' is too long";
    const sigset_t old = hold_signals();
    file.fd = mkstemp(file.temp_path);
    const int reason = errno;
    for (OutputFile*& slot : open_files)
        if (file.fd >= 0 && !slot) {
            slot = &file;
            break;
        }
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
    for (OutputFile*& slot : open_files)
        if (slot == &file) slot = nullptr;
    release_signals(old);
    return error;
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

// ---- PNG --------------------------------------------------------------------

std::string write_png_frame(const SDL_Surface* screen, const char* folder, const char* name) {
    bool grey = true;
    for (int y = 0; y < screen->h && grey; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const std::uint32_t p = frame_row(screen, y)[x];
            grey = grey && ((p >> 8) & 0xFFu) == (p & 0xFFu) && ((p >> 16) & 0xFFu) == (p & 0xFFu);
        }
    // The frame as libpng's simplified writer takes it: grey bytes or RGB
    // triples. Kept from frame to frame, so a render allocates it once.
    static std::vector<png_byte> bytes;
    bytes.resize(static_cast<std::size_t>(screen->w) * screen->h * (grey ? 1 : 3));
    png_byte* b = bytes.data();
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            const std::uint32_t p = frame_row(screen, y)[x];
            if (!grey) {
                *b++ = static_cast<png_byte>(p >> 16);
                *b++ = static_cast<png_byte>(p >> 8);
            }
            *b++ = static_cast<png_byte>(p);
        }

    OutputFile file;
    std::string error = open_output_file(file, folder, name);
    if (!error.empty()) return error;
    close(file.fd);  // libpng opens it again by name
    file.fd = -1;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(screen->w);
    image.height = static_cast<png_uint_32>(screen->h);
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    // No row filter and light deflate: a frame is mostly black runs between
    // small crosses, so this is some 3 times faster than the default for files
    // about 15 % larger.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // libpng checks every write and the final flush; a full disk fails here.
    if (!png_image_write_to_file(&image, file.temp_path, 0, bytes.data(), 0, nullptr))
        error = "cannot write '" + std::string(file.temp_path) + "': " + image.message;
    const std::string ended = end_output_file(file, error.empty());
    return error.empty() ? ended : error;
}

// ---- GIF --------------------------------------------------------------------

namespace {

std::string gif_failure(const char* what, int code) {
    const char* reason = GifErrorString(code);
    return std::string("giflib: ") + what + ": " + (reason ? reason : "unknown error");
}

}  // namespace

std::string open_gif(GifOutput& out, const char* folder, const char* name, int delay_cs) {
    out.gif = nullptr;
    out.delay_cs = delay_cs;
    std::string error = open_output_file(out.file, folder, name);
    if (!error.empty()) return error;
    int code = 0;
    out.gif = EGifOpenFileHandle(out.file.fd, &code);
    if (!out.gif) {
        end_output_file(out.file, false);
        return gif_failure("cannot start the GIF", code);
    }
    out.file.fd = -1;  // giflib closes it

    GifColorType greys[256];
    for (int i = 0; i < 256; ++i)
        greys[i].Red = greys[i].Green = greys[i].Blue = static_cast<GifByteType>(i);
    ColorMapObject* palette = GifMakeMapObject(256, greys);
    EGifSetGifVersion(out.gif, true);
    const bool ok =
        palette && EGifPutScreenDesc(out.gif, SCREEN_W, SCREEN_H, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    // The application block that makes viewers loop the animation forever.
    static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(out.gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(out.gif, 3, LOOP_FOREVER) != GIF_OK ||
        EGifPutExtensionTrailer(out.gif) != GIF_OK) {
        error = gif_failure("cannot write the GIF's header", out.gif->Error);
        abandon_gif(out);
    }
    return error;
}

std::string add_gif_frame(GifOutput& out, const SDL_Surface* screen) {
    GraphicsControlBlock timing = {};
    timing.DisposalMode = DISPOSAL_UNSPECIFIED;
    timing.DelayTime = out.delay_cs;
    timing.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const int extension_length = static_cast<int>(EGifGCBToExtension(&timing, extension));
    bool ok = EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, extension_length, extension) ==
                  GIF_OK &&
              EGifPutImageDesc(out.gif, 0, 0, SCREEN_W, SCREEN_H, false, nullptr) == GIF_OK;
    GifByteType row[SCREEN_W];
    for (int y = 0; y < SCREEN_H && ok; ++y) {
        for (int x = 0; x < SCREEN_W; ++x)
            row[x] = static_cast<GifByteType>(frame_row(screen, y)[x] >> 8);
        ok = EGifPutLine(out.gif, row, SCREEN_W) == GIF_OK;
    }
    return ok ? "" : gif_failure("cannot write a frame", out.gif->Error);
}

std::string finish_gif(GifOutput& out) {
    int code = 0;
    const bool closed = EGifCloseFile(out.gif, &code) == GIF_OK;
    out.gif = nullptr;
    if (!closed) {
        end_output_file(out.file, false);
        return gif_failure("cannot finish the GIF", code);
    }
    return end_output_file(out.file, true);
}

void abandon_gif(GifOutput& out) {
    int code = 0;
    if (out.gif) EGifCloseFile(out.gif, &code);
    out.gif = nullptr;
    end_output_file(out.file, false);
}
