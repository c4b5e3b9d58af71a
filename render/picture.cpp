// SPDX-License-Identifier: Zlib
#include "picture.h"

#include "demo.h"
#include "process_end.h"
#include "temp_file.h"
#include "write_all.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

const bool PICTURE_FILES = true;

void prepare_picture_files() {
    remove_temp_files_on_signals();
    set_signal(SIGXFSZ, SIG_IGN);
}

namespace {

// ---- outputs: a file under a temporary name, or standard output ---------------

constexpr std::size_t OUTPUT_BUFFER_BYTES = 1 << 16;

// One picture being written. The writers hand it their bytes in pieces as
// small as a few bytes (giflib's blocks, libpng's chunk headers), so they are
// gathered into whole buffers before they are written.
struct Output {
    TempFile file;           // the file, when to a folder
    int fd = -1;             // where the bytes go: the file's descriptor, or 1
    bool to_file = false;
    bool dropped = false;    // being abandoned: nothing more is written
    int error = 0;           // errno of the first failed write, 0 if none
    std::string shown_name;  // for messages: "'FOLDER/NAME'", or "the GIF to standard output"
    std::size_t used = 0;
    unsigned char buffer[OUTPUT_BUFFER_BYTES];
};

// Static, as a temporary file must stay where it is while it exists; one of
// each at a time.
Output png_output, gif_output, y4m_output;

std::string open_output(Output& out, const PictureFolder& folder, const char* name,
                        const char* kind) {
    out.used = 0;
    out.error = 0;
    out.dropped = false;
    out.to_file = folder.fd >= 0;
    if (!out.to_file) {
        out.fd = STDOUT_FILENO;
        out.shown_name = std::string("the ") + kind + " to standard output";
        return "";
    }
    out.shown_name = std::string("'") + folder.path + "/" + name + "'";
    if (!temp_file_create(out.file, folder.fd, name)) {
        out.fd = -1;
        return "cannot create a file in folder '" + std::string(folder.path) +
               "': " + std::strerror(errno);
    }
    out.fd = out.file.fd;
    return "";
}

bool write_out(Output& out, const unsigned char* data, std::size_t size) {
    if (write_all(out.fd, data, size)) return true;
    out.error = errno;
    return false;
}

bool flush(Output& out) {
    if (out.error != 0 || out.dropped) return false;
    const bool ok = write_out(out, out.buffer, out.used);
    out.used = 0;
    return ok;
}

// False once any write has failed.
bool put(Output& out, const void* data, std::size_t size) {
    if (out.error != 0 || out.dropped) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size <= OUTPUT_BUFFER_BYTES - out.used) {
        std::memcpy(out.buffer + out.used, bytes, size);
        out.used += size;
        return true;
    }
    return flush(out) && (size < OUTPUT_BUFFER_BYTES ? put(out, bytes, size)
                                                     : write_out(out, bytes, size));
}

std::string write_failure(const Output& out) {
    return "cannot write " + out.shown_name + ": " + std::strerror(out.error);
}

// Writes what is left and renames the file into place (keep), or drops it;
// standard output keeps what it was given. Gives "" or why the picture could
// not be finished, which is then removed.
std::string close_output(Output& out, bool keep) {
    std::string error;
    if (keep && !flush(out)) error = write_failure(out);
    if (out.to_file) {
        if (keep && error.empty()) {
            if (!temp_file_commit(out.file))
                error = "cannot put " + out.shown_name + " in place: " + std::strerror(errno);
        } else {
            temp_file_discard(out.file);
        }
    }
    out.fd = -1;
    out.used = 0;
    return error;
}

// ---- PNG ----------------------------------------------------------------------------

// Bytes that libpng and zlib ask for while writing one frame (the deflate
// window and hash chains, libpng's rows and records: some 280 KB), handed out
// from here and taken back all at once when the frame is done, so that
// writing a frame allocates nothing. Were they ever to ask for more, the rest
// would come from the heap.
constexpr std::size_t PNG_ARENA_BYTES = 512 * 1024;

// The PNG writer's whole state: libpng's records for the frame being
// written (whose own jump buffer takes libpng's errors back to the frame's
// start), its memory, a row of the picture and the reason for a failure.
struct PngWriter {
    png_structp png;
    png_infop info;
    char failure[160];
    std::size_t arena_used;
    alignas(std::max_align_t) unsigned char arena[PNG_ARENA_BYTES];
    png_byte row[SCREEN_W * 3];
};

PngWriter png_writer;

png_voidp png_arena_alloc(png_structp png, png_alloc_size_t size) {
    PngWriter& w = *static_cast<PngWriter*>(png_get_mem_ptr(png));
    constexpr std::size_t ALIGN = alignof(std::max_align_t);
    const std::size_t rounded = (size + ALIGN - 1) / ALIGN * ALIGN;
    if (rounded >= size && rounded <= PNG_ARENA_BYTES - w.arena_used) {
        void* block = w.arena + w.arena_used;
        w.arena_used += rounded;
        return block;
    }
    return std::malloc(size);
}

void png_arena_free(png_structp png, png_voidp block) {
    const PngWriter& w = *static_cast<const PngWriter*>(png_get_mem_ptr(png));
    const std::less<const void*> before;
    if (before(block, w.arena) || !before(block, w.arena + PNG_ARENA_BYTES)) std::free(block);
}

void png_failed(png_structp png, png_const_charp message) {
    PngWriter& w = *static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(w.failure, sizeof w.failure, "%s", message);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_put(png_structp png, png_bytep data, std::size_t length) {
    if (!put(png_output, data, length)) png_error(png, "write failed");
}

void png_flush_nothing(png_structp) {}

// Encodes the frame into png_output. False, with w.failure set, if libpng
// failed, a failed write among it. Between setjmp and longjmp only the
// writer's own fields change, never a local variable.
bool encode_png(PngWriter& w, const std::uint32_t* pixels, bool grey) {
    w.arena_used = 0;
    w.failure[0] = '\0';
    w.info = nullptr;
    w.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &w, png_failed, png_warned, &w,
                                      png_arena_alloc, png_arena_free);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) {
        png_destroy_write_struct(&w.png, &w.info);
        std::snprintf(w.failure, sizeof w.failure, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(w.png))) {
        png_destroy_write_struct(&w.png, &w.info);
        return false;
    }
    png_set_write_fn(w.png, nullptr, png_put, png_flush_nothing);
    png_set_IHDR(w.png, w.info, SCREEN_W, SCREEN_H, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A frame is long black runs between small crosses: run-length matching
    // alone finds nearly all there is to find, fastest, and a row filter only
    // turns the runs into other bytes.
    png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(w.png, Z_RLE);
    png_set_compression_level(w.png, 1);
    png_write_info(w.png, w.info);
    for (int y = 0; y < SCREEN_H; ++y) {
        const std::uint32_t* line = pixels + y * SCREEN_W;
        png_byte* b = w.row;
        for (int x = 0; x < SCREEN_W; ++x) {
            if (!grey) {
                *b++ = static_cast<png_byte>(line[x] >> 16);
                *b++ = static_cast<png_byte>(line[x] >> 8);
            }
            *b++ = static_cast<png_byte>(line[x]);
        }
        png_write_row(w.png, w.row);
    }
    png_write_end(w.png, nullptr);
    png_destroy_write_struct(&w.png, &w.info);
    return true;
}

// ---- GIF -------------------------------------------------------------------------------

struct GifWriter {
    GifFileType* gif;
    int delay_cs;
    GifByteType row[SCREEN_W];
};

GifWriter gif_writer;

int gif_put(GifFileType*, const GifByteType* data, int length) {
    return put(gif_output, data, static_cast<std::size_t>(length)) ? length : 0;
}

// A failed write is told by its own reason rather than giflib's.
std::string gif_failure(const char* what, int code) {
    if (gif_output.error != 0) return write_failure(gif_output);
    const char* reason = GifErrorString(code);
    return std::string("giflib: ") + what + ": " + (reason ? reason : "unknown error");
}

// ---- YUV4MPEG2 ---------------------------------------------------------------------------

unsigned char y4m_plane[SCREEN_W * SCREEN_H];

}  // namespace

std::string write_png_frame(const SDL_Surface* screen, const PictureFolder& folder,
                            const char* name) {
    const auto* pixels = static_cast<const std::uint32_t*>(screen->pixels);
    bool grey = true;
    for (int i = 0; i < SCREEN_W * SCREEN_H && grey; ++i)
        grey = ((pixels[i] >> 8) & 0xFFu) == (pixels[i] & 0xFFu) &&
               ((pixels[i] >> 16) & 0xFFu) == (pixels[i] & 0xFFu);
    std::string error = open_output(png_output, folder, name, "PNG");
    if (!error.empty()) return error;
    if (!encode_png(png_writer, pixels, grey))
        error = png_output.error != 0 ? write_failure(png_output)
                                      : "libpng: cannot write " + png_output.shown_name + ": " +
                                            png_writer.failure;
    return close_output(png_output, error.empty()) + error;  // at most one is not ""
}

std::string open_gif(const PictureFolder& folder, const char* name, int delay_cs) {
    std::string error = open_output(gif_output, folder, name, "GIF");
    if (!error.empty()) return error;
    int code = 0;
    gif_writer.gif = EGifOpen(nullptr, gif_put, &code);
    if (!gif_writer.gif) {
        close_output(gif_output, false);
        return gif_failure("cannot start the GIF", code);
    }
    gif_writer.delay_cs = delay_cs;

    GifColorType greys[256];
    for (int i = 0; i < 256; ++i)
        greys[i].Red = greys[i].Green = greys[i].Blue = static_cast<GifByteType>(i);
    ColorMapObject* palette = GifMakeMapObject(256, greys);
    GifFileType* gif = gif_writer.gif;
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
    GifFileType* gif = gif_writer.gif;
    GraphicsControlBlock timing = {};
    timing.DisposalMode = DISPOSAL_UNSPECIFIED;
    timing.DelayTime = gif_writer.delay_cs;
    timing.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const int length = static_cast<int>(EGifGCBToExtension(&timing, extension));
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, SCREEN_W, SCREEN_H, false, nullptr) == GIF_OK;
    const auto* pixels = static_cast<const std::uint32_t*>(screen->pixels);
    for (int y = 0; y < SCREEN_H && ok; ++y) {
        for (int x = 0; x < SCREEN_W; ++x)
            gif_writer.row[x] = static_cast<GifByteType>(pixels[y * SCREEN_W + x] >> 8);
        ok = EGifPutLine(gif, gif_writer.row, SCREEN_W) == GIF_OK;
    }
    return ok ? "" : gif_failure("cannot write a frame", gif->Error);
}

std::string finish_gif() {
    int code = 0;
    const bool closed = EGifCloseFile(gif_writer.gif, &code) == GIF_OK;
    gif_writer.gif = nullptr;
    if (!closed) {
        const std::string error = gif_failure("cannot finish the GIF", code);
        close_output(gif_output, false);
        return error;
    }
    return close_output(gif_output, true);
}

void abandon_gif() {
    // giflib's closing writes the GIF's trailer, which an abandoned GIF
    // must not get, least of all on standard output.
    gif_output.dropped = true;
    int code = 0;
    if (gif_writer.gif) EGifCloseFile(gif_writer.gif, &code);
    gif_writer.gif = nullptr;
    close_output(gif_output, false);
}

std::string open_y4m(const PictureFolder& folder, const char* name, int fps) {
    std::string error = open_output(y4m_output, folder, name, "video");
    if (!error.empty()) return error;
    // Full range: grey 0 is black and 255 white, as on the screen. Without
    // the mark an encoder takes the greys for video's limited range, which
    // blackens everything up to 16 and whitens everything from 235.
    char header[96];
    const int length = std::snprintf(header, sizeof header,
                                     "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n", SCREEN_W,
                                     SCREEN_H, fps);
    if (!put(y4m_output, header, static_cast<std::size_t>(length))) {
        error = write_failure(y4m_output);
        close_output(y4m_output, false);
    }
    return error;
}

std::string add_y4m_frame(const SDL_Surface* screen) {
    const auto* pixels = static_cast<const std::uint32_t*>(screen->pixels);
    for (int i = 0; i < SCREEN_W * SCREEN_H; ++i)
        y4m_plane[i] = static_cast<unsigned char>(pixels[i] >> 8);
    static const char FRAME_HEADER[] = "FRAME\n";
    if (put(y4m_output, FRAME_HEADER, sizeof FRAME_HEADER - 1) &&
        put(y4m_output, y4m_plane, sizeof y4m_plane))
        return "";
    return write_failure(y4m_output);
}

std::string finish_y4m() { return close_output(y4m_output, true); }

void abandon_y4m() {
    y4m_output.dropped = true;
    close_output(y4m_output, false);
}
