// SPDX-License-Identifier: Zlib
// The renderer's pictures: PNG stills through libpng, an animated GIF through
// giflib and a YUV4MPEG2 video, each written either to a file in the output
// folder or to standard output. A file is written under a temporary name
// beside its own (temp_file.h) and renamed into place only once complete, so
// a folder never holds a half-written picture under a picture's name; every
// write is checked, and a failed one removes the file.
//
// A build without pictures (the node build, or LUMIDRIFT_PICTURES off) has
// neither library: picture_none.cpp stands in there, and PICTURE_FILES says
// so; main then refuses to write pictures before anything is rendered.
#pragma once

#include <SDL.h>

#include <string>

extern const bool PICTURE_FILES;

// Readies the process for writing picture files, before the first: a signal
// that ends the render removes the temporary files first, and a write past
// a file-size limit fails, naming the file, instead of the signal ending the
// render. Nothing to do in a build without pictures.
void prepare_picture_files();

// Where the pictures of a render go: files in a folder opened once at the
// start, each name taken relative to it, or standard output.
struct PictureFolder {
    int fd;            // the folder (open_output_folder), or -1 for standard output
    const char* path;  // as the user named it, for messages
};

// Each of these gives "" or a one-line reason. A frame is an offscreen
// screen's 800 x 600 pixel words 0x00RRGGBB, rows without padding.

// Writes the frame to folder/name as a PNG: 8-bit grey when every pixel is
// grey, which loses nothing, otherwise 8-bit RGB.
std::string write_png_frame(const SDL_Surface* screen, const PictureFolder& folder,
                            const char* name);

// One animated GIF at a time of such frames, one after the other, each shown
// delay_cs hundredths of a second, looping forever. Its palette is the 256
// greys: the demos draw nothing else, so a frame's grey level (its green
// channel) is kept exactly.
std::string open_gif(const PictureFolder& folder, const char* name, int delay_cs);
std::string add_gif_frame(const SDL_Surface* screen);
// Ends the GIF and renames it into place.
std::string finish_gif();
// Drops an unfinished GIF, leaving no file behind.
void abandon_gif();

// One YUV4MPEG2 video at a time of such frames at fps frames a second: the
// header "YUV4MPEG2 W800 H600 Ffps:1 Ip A1:1 Cmono XCOLORRANGE=FULL" (grey
// in full range, 0 to 255), then per frame "FRAME" and its 800 x 600 bytes
// of luma, each pixel's grey level (its green channel, as in the GIF).
std::string open_y4m(const PictureFolder& folder, const char* name, int fps);
std::string add_y4m_frame(const SDL_Surface* screen);
std::string finish_y4m();
void abandon_y4m();
