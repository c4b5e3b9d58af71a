// SPDX-License-Identifier: Zlib
// The renderer's files: PNG stills through libpng, an animated GIF through
// giflib, each written under a temporary name in its folder (.NAME.XXXXXX)
// and renamed into place only once complete, so a folder never holds a
// half-written picture under a picture's name.
//
// A build without pictures (the node build, or LUMIDRIFT_PICTURES off) has
// neither library: picture_none.cpp stands in there, and PICTURE_FILES says so.
#pragma once

#include <SDL.h>

#include <string>

extern const bool PICTURE_FILES;

// Has SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files being written,
// then end the process by that signal as if it had not been caught. A signal
// ignored from the start (as under nohup) stays ignored.
void remove_temp_files_on_signals();

// Each of these gives "" or a one-line reason.

// Writes the frame, an offscreen screen's 800 x 600 pixel words 0x00RRGGBB,
// to folder/name as a PNG: 8-bit grey when every pixel is grey, which loses
// nothing, otherwise 8-bit RGB.
std::string write_png_frame(const SDL_Surface* screen, const char* folder, const char* name);

// One animated GIF at a time of such frames, one after the other, each shown
// delay_cs hundredths of a second, looping forever. Its palette is the 256
// greys: the demos draw nothing else, so a frame's grey level (its green
// channel) is kept exactly.
std::string open_gif(const char* folder, const char* name, int delay_cs);
std::string add_gif_frame(const SDL_Surface* screen);
// Ends the GIF and renames it into place.
std::string finish_gif();
// Drops an unfinished GIF, leaving nothing behind.
void abandon_gif();
