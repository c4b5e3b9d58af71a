#include "picture.h"

#include "render.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- files under a temporary name -------------------------------------------

bool open_output_file(OutputFile& file, const char* folder, const char* name, char* error,
                      std::size_t error_size) {
    file.fd = -1;
    const int final_length =
        std::snprintf(file.final_path, sizeof file.final_path, "%s/%s", folder, name);
    const int temp_length =
        std::snprintf(file.temp_path, sizeof file.temp_path, "%s/.%s.XXXXXX", folder, name);
    if (final_length < 0 || temp_length < 0 ||
        static_cast<std::size_t>(temp_length) >= sizeof file.temp_path) {
        std::snprintf(error, error_size, "path of '%s' in '%s' is too long", name, folder);
        return false;
    }
    file.fd = mkstemp(file.temp_path);
    if (file.fd < 0) {
        const int reason = errno;
        std::snprintf(error, error_size, "cannot create a file in folder '%s': %s", folder,
                      std::strerror(reason));
        return false;
    }
    // mkstemp makes the file private; a picture is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(file.fd, 0666 & ~mask);
    return true;
}

bool commit_output_file(OutputFile& file, char* error, std::size_t error_size) {
    if (std::rename(file.temp_path, file.final_path) != 0) {
        std::snprintf(error, error_size, "cannot rename '%s' to '%s': %s", file.temp_path,
                      file.final_path, std::strerror(errno));
        unlink(file.temp_path);
        return false;
    }
    return true;
}

void abandon_output_file(OutputFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    unlink(file.temp_path);
}

// ---- PNG ----------------------------------------------------------------------

bool frame_is_grey(const SDL_Surface* screen) {
    for (int y = 0; y < screen->h; ++y) {
        const std::uint32_t* row = frame_row(screen, y);
        for (int x = 0; x < screen->w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t b = p & 0xFFu;
            if (((p >> 8) & 0xFFu) != b || ((p >> 16) & 0xFFu) != b) return false;
        }
    }
    return true;
}

namespace {

// libpng reports an error by calling this, which must not return: the
// message is kept and control goes back to the setjmp of the writer or reader.
char png_message[200];

void png_error_handler(png_structp png, png_const_charp message) {
    std::snprintf(png_message, sizeof png_message, "%s", message);
    png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp) {}

// One output row of a PNG: grey bytes or RGB triples.
png_byte png_row[PICTURE_MAX_W * 3];

// Everything between libpng's set-up and its end, on an open stream. No
// object with a destructor lives here, so the error jump is safe.
bool write_png_stream(const SDL_Surface* screen, std::FILE* out, char* error,
                      std::size_t error_size) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_handler,
                                png_warning_handler);
    if (!png) {
        std::snprintf(error, error_size, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        std::snprintf(error, error_size, "libpng: %s", info ? png_message : "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool grey = frame_is_grey(screen);
    png_init_io(png, out);
    // A frame is mostly long runs of black between small crosses: with no row
    // filter, run-length matching packs it about as small as deflate's best
    // effort does, several times faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(screen->w),
                 static_cast<png_uint_32>(screen->h), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen->h; ++y) {
        const std::uint32_t* row = frame_row(screen, y);
        for (int x = 0; x < screen->w; ++x) {
            const std::uint32_t p = row[x];
            if (grey) {
                png_row[x] = static_cast<png_byte>(p & 0xFFu);
            } else {
                png_row[3 * x] = static_cast<png_byte>((p >> 16) & 0xFFu);
                png_row[3 * x + 1] = static_cast<png_byte>((p >> 8) & 0xFFu);
                png_row[3 * x + 2] = static_cast<png_byte>(p & 0xFFu);
            }
        }
        png_write_row(png, png_row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_frame(const SDL_Surface* screen, const char* folder, const char* name,
                     char* error, std::size_t error_size) {
    if (screen->w > PICTURE_MAX_W) {
        std::snprintf(error, error_size, "a frame %d pixels wide is too wide", screen->w);
        return false;
    }
    OutputFile file;
    if (!open_output_file(file, folder, name, error, error_size)) return false;
    std::FILE* out = fdopen(file.fd, "wb");
    if (!out) {
        std::snprintf(error, error_size, "cannot write '%s': %s", file.temp_path,
                      std::strerror(errno));
        abandon_output_file(file);
        return false;
    }
    file.fd = -1;  // the stream owns it now
    bool ok = write_png_stream(screen, out, error, error_size);
    // A full disk may show only when the last buffer goes out.
    if (std::ferror(out) && ok) {
        std::snprintf(error, error_size, "cannot write '%s'", file.temp_path);
        ok = false;
    }
    if (std::fclose(out) != 0 && ok) {
        std::snprintf(error, error_size, "cannot write '%s': %s", file.temp_path,
                      std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        abandon_output_file(file);
        return false;
    }
    return commit_output_file(file, error, error_size);
}

bool read_png_frame(const char* path, std::uint32_t* words, std::size_t max_words, int& w,
                    int& h, char* error, std::size_t error_size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::snprintf(error, error_size, "cannot read '%s': %s", path, image.message);
        return false;
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    if (count > max_words) {
        std::snprintf(error, error_size, "'%s' is %d x %d, larger than expected", path, w, h);
        png_image_free(&image);
        return false;
    }
    // Read as RGB bytes into the front of the word buffer, then widen each
    // triple to a word from the last pixel back, which never overwrites a
    // triple not yet widened.
    image.format = PNG_FORMAT_RGB;
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    if (!png_image_finish_read(&image, nullptr, bytes, 0, nullptr)) {
        std::snprintf(error, error_size, "cannot read '%s': %s", path, image.message);
        return false;
    }
    for (std::size_t i = count; i-- > 0;) {
        const std::uint32_t r = bytes[3 * i];
        const std::uint32_t g = bytes[3 * i + 1];
        const std::uint32_t b = bytes[3 * i + 2];
        words[i] = (r << 16) | (g << 8) | b;
    }
    return true;
}

// ---- GIF ----------------------------------------------------------------------

namespace {

GifByteType gif_row[PICTURE_MAX_W];

void gif_failure(char* error, std::size_t error_size, const char* what, int code) {
    const char* reason = GifErrorString(code);
    std::snprintf(error, error_size, "giflib: %s: %s", what, reason ? reason : "unknown error");
}

}  // namespace

bool open_gif(GifOutput& out, const char* folder, const char* name, int w, int h, int delay_cs,
              char* error, std::size_t error_size) {
    out.gif = nullptr;
    out.w = w;
    out.h = h;
    out.delay_cs = delay_cs;
    if (w > PICTURE_MAX_W) {
        std::snprintf(error, error_size, "a frame %d pixels wide is too wide", w);
        return false;
    }
    if (!open_output_file(out.file, folder, name, error, error_size)) return false;
    int code = 0;
    out.gif = EGifOpenFileHandle(out.file.fd, &code);
    if (!out.gif) {
        gif_failure(error, error_size, "cannot start the GIF", code);
        abandon_output_file(out.file);
        return false;
    }
    out.file.fd = -1;  // giflib closes it

    GifColorType greys[256];
    for (int i = 0; i < 256; ++i) {
        greys[i].Red = greys[i].Green = greys[i].Blue = static_cast<GifByteType>(i);
    }
    ColorMapObject* palette = GifMakeMapObject(256, greys);
    EGifSetGifVersion(out.gif, true);
    const bool ok = palette && EGifPutScreenDesc(out.gif, w, h, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    // The application block that makes viewers loop the animation forever.
    static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(out.gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(out.gif, 3, LOOP_FOREVER) != GIF_OK ||
        EGifPutExtensionTrailer(out.gif) != GIF_OK) {
        gif_failure(error, error_size, "cannot write the GIF's header", out.gif->Error);
        abandon_gif(out);
        return false;
    }
    return true;
}

bool add_gif_frame(GifOutput& out, const SDL_Surface* screen, char* error,
                   std::size_t error_size) {
    GraphicsControlBlock timing;
    timing.DisposalMode = DISPOSAL_UNSPECIFIED;
    timing.UserInputFlag = false;
    timing.DelayTime = out.delay_cs;
    timing.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t extension_length = EGifGCBToExtension(&timing, extension);
    if (EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                         extension) != GIF_OK ||
        EGifPutImageDesc(out.gif, 0, 0, out.w, out.h, false, nullptr) != GIF_OK) {
        gif_failure(error, error_size, "cannot write a frame", out.gif->Error);
        return false;
    }
    for (int y = 0; y < out.h; ++y) {
        const std::uint32_t* row = frame_row(screen, y);
        for (int x = 0; x < out.w; ++x)
            gif_row[x] = static_cast<GifByteType>((row[x] >> 8) & 0xFFu);
        if (EGifPutLine(out.gif, gif_row, out.w) != GIF_OK) {
            gif_failure(error, error_size, "cannot write a frame", out.gif->Error);
            return false;
        }
    }
    return true;
}

bool finish_gif(GifOutput& out, char* error, std::size_t error_size) {
    int code = 0;
    const int closed = EGifCloseFile(out.gif, &code);
    out.gif = nullptr;
    if (closed != GIF_OK) {
        gif_failure(error, error_size, "cannot finish the GIF", code);
        abandon_output_file(out.file);
        return false;
    }
    return commit_output_file(out.file, error, error_size);
}

void abandon_gif(GifOutput& out) {
    if (out.gif) {
        int code = 0;
        EGifCloseFile(out.gif, &code);
        out.gif = nullptr;
    }
    abandon_output_file(out.file);
}
