// SPDX-License-Identifier: Zlib
// The stand-in for picture.cpp in a build without pictures (LUMIDRIFT_PICTURES
// off, as the node build always is): it has neither libpng nor giflib, and
// main refuses PNG and GIF output before anything is rendered.
#include "picture.h"

const bool PICTURE_FILES = false;

void remove_temp_files_on_signals() {}
std::string write_png_frame(const SDL_Surface*, const char*, const char*) { return "no PNG"; }
std::string open_gif(const char*, const char*, int) { return "no GIF"; }
std::string add_gif_frame(const SDL_Surface*) { return "no GIF"; }
std::string finish_gif() { return "no GIF"; }
void abandon_gif() {}
