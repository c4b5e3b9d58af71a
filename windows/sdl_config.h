// SPDX-License-Identifier: Zlib
// Read before anything else in every Windows compile (gcc's -include): the
// host's SDL 1.2 headers, set up for Windows. Only SDL's records and types
// are used there (SDL_Surface, SDL_PixelFormat, Uint32); no SDL library is
// linked. Two things in the host's headers would not do:
//  - SDL_config.h is the one the host's SDL was built with, which says the
//    C library has iconv.h; mingw's has not. It is read here first, the two
//    claims taken back, and its include guard keeps SDL.h from reading it
//    again. Every other claim in it holds for mingw's C library too.
//  - SDL_main.h renames main to SDL_main on Windows, for SDL's own start-up
//    library; with no SDL library that renaming would leave no main, so the
//    header is marked as read.
#pragma once

#include <SDL_config.h>
#undef HAVE_ICONV
#undef HAVE_ICONV_H

#define _SDL_main_h
