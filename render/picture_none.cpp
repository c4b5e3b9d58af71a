// The node build's stand-in for picture.cpp: it has neither libpng nor
// giflib, and main refuses PNG and GIF output before anything is rendered.
#include "picture.h"

const bool PICTURE_FILES = false;

namespace {
const char* const NONE = "PNG and GIF files are not in this build";
}

void remove_temp_files_on_signals() {}
std::string write_png_frame(const SDL_Surface*, const char*, const char*) { return NONE; }
std::string open_gif(GifOutput&, const char*, const char*, int) { return NONE; }
std::string add_gif_frame(GifOutput&, const SDL_Surface*) { return NONE; }
std::string finish_gif(GifOutput&) { return NONE; }
void abandon_gif(GifOutput&) {}
