// The renderer's files: PNG stills through libpng, an animated GIF through
// giflib, each written under a temporary name in its folder and renamed into
// place only once it is complete, so a folder never holds a half-written
// picture under a picture's name.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

struct GifFileType;

constexpr std::size_t PICTURE_PATH_SIZE = 4096;
constexpr std::size_t PICTURE_ERROR_SIZE = PICTURE_PATH_SIZE + 200;

// Widest surface the picture writers take (the demos' is 800).
constexpr int PICTURE_MAX_W = 4096;

// A file being written: open under a temporary name beside its final one.
struct OutputFile {
    char final_path[PICTURE_PATH_SIZE];
    char temp_path[PICTURE_PATH_SIZE];
    int fd;  // -1 once the writer has taken or closed it
};

// Creates folder/.name.XXXXXX for writing, with the permissions a plain new
// file would get. On failure returns false with a one-line reason.
bool open_output_file(OutputFile& file, const char* folder, const char* name, char* error,
                      std::size_t error_size);

// Renames the complete, closed temporary file to its final name.
bool commit_output_file(OutputFile& file, char* error, std::size_t error_size);

// Closes the file if it is still open and removes the temporary file.
void abandon_output_file(OutputFile& file);

// Whether every pixel of the surface is a grey, red = green = blue, as
// grey_pixel makes them.
bool frame_is_grey(const SDL_Surface* screen);

// Writes the surface (32-bit, red at 16, green at 8, blue at 0) as a PNG to
// folder/name: 8-bit grey when every pixel is grey, which loses nothing,
// otherwise 8-bit RGB.
bool write_png_frame(const SDL_Surface* screen, const char* folder, const char* name,
                     char* error, std::size_t error_size);

// Reads a PNG into pixel words 0x00RRGGBB, row after row; words has room for
// max_words. Gives its width and height.
bool read_png_frame(const char* path, std::uint32_t* words, std::size_t max_words, int& w,
                    int& h, char* error, std::size_t error_size);

// An animated GIF being written, one frame after the other, looping forever.
// Its palette is the 256 greys: the demos draw nothing else, so a frame's
// grey level (taken from its green channel) is kept exactly.
struct GifOutput {
    OutputFile file;
    GifFileType* gif;
    int w, h;
    int delay_cs;  // each frame's time on screen, hundredths of a second
};

bool open_gif(GifOutput& out, const char* folder, const char* name, int w, int h, int delay_cs,
              char* error, std::size_t error_size);
bool add_gif_frame(GifOutput& out, const SDL_Surface* screen, char* error,
                   std::size_t error_size);
// Ends the GIF and renames it into place.
bool finish_gif(GifOutput& out, char* error, std::size_t error_size);
// Drops an unfinished GIF, leaving nothing behind.
void abandon_gif(GifOutput& out);
