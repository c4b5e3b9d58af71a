// The renderer's files: PNG stills through libpng, an animated GIF through
// giflib, each written under a temporary name in its folder and renamed into
// place only once it is complete, so a folder never holds a half-written
// picture under a picture's name. A render ended by SIGINT, SIGTERM or SIGHUP
// removes the temporary files it has open first.
//
// The node build has neither library: there picture_none.cpp stands in, and
// every function but remove_temp_files_on_signals fails.
#pragma once

#include <SDL.h>

#include <string>

struct GifFileType;

// Whether this build writes pictures at all.
extern const bool PICTURE_FILES;

// Has SIGINT, SIGTERM and SIGHUP remove the temporary files being written,
// then end the process by that signal as if it had not been caught. A signal
// ignored at the start (as under nohup) stays ignored.
void remove_temp_files_on_signals();

// A file being written: open under the name .NAME.XXXXXX beside its final one.
struct OutputFile {
    std::string final_path;
    char temp_path[4096];
    int fd;  // -1 once the writer has taken or closed it
};

// Writes the frame (32-bit, red at 16, green at 8, blue at 0) as a PNG to
// folder/name: 8-bit grey when every pixel is grey, which loses nothing,
// otherwise 8-bit RGB. Gives "" or a one-line reason.
std::string write_png_frame(const SDL_Surface* screen, const char* folder, const char* name);

// An animated GIF of the offscreen screen's frames, written one after the
// other, looping forever. Its palette is the 256 greys: the demos draw
// nothing else, so a frame's grey level (its green channel) is kept exactly.
struct GifOutput {
    OutputFile file;
    GifFileType* gif;
    int delay_cs;  // each frame's time on screen, hundredths of a second
};

// Each gives "" or a one-line reason.
std::string open_gif(GifOutput& out, const char* folder, const char* name, int delay_cs);
std::string add_gif_frame(GifOutput& out, const SDL_Surface* screen);
// Ends the GIF and renames it into place.
std::string finish_gif(GifOutput& out);
// Drops an unfinished GIF, leaving nothing behind.
void abandon_gif(GifOutput& out);
