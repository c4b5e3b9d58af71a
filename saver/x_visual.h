// SPDX-License-Identifier: Zlib
// Which X visuals the saver draws on, and the pixel format of each: TrueColor
// of depth 24 or 32, 8 bits a channel, in images of 32 bits a pixel.
#pragma once

#include "window_format.h"

#include <X11/Xlib.h>

// The name of an X visual class, for messages.
const char* visual_class_name(int visual_class);

// Fills in the format of the visual, in the server's byte order, or gives
// false if the saver cannot draw on it.
bool read_window_format(Display* display, Visual* visual, int depth, WindowFormat* format);

// For a window of its own on screen s: the default visual if the saver can
// draw on it, else a TrueColor visual of depth 24 or 32 it can draw on; else
// false, with the default one (for the message).
bool choose_own_visual(Display* display, int s, Visual** visual, int* depth, WindowFormat* format);
