// SPDX-License-Identifier: Zlib
// The stand-in for picture.cpp in a build without pictures (LUMIDRIFT_PICTURES
// off, as the node and Windows builds always are): it has neither libpng nor
// giflib, and main refuses every picture before anything is rendered, so
// none of these is ever called.
#include "picture.h"

const bool PICTURE_FILES = false;

void prepare_picture_files() {}

std::string write_png_frame(const SDL_Surface*, const PictureFolder&, const char*) { return "no PNG"; }
std::string open_gif(const PictureFolder&, const char*, int) { return "no GIF"; }
std::string add_gif_frame(const SDL_Surface*) { return "no GIF"; }
std::string finish_gif() { return "no GIF"; }
void abandon_gif() {}
std::string open_y4m(const PictureFolder&, const char*, int) { return "no video"; }
std::string add_y4m_frame(const SDL_Surface*) { return "no video"; }
std::string finish_y4m() { return "no video"; }
void abandon_y4m() {}
