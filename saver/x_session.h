// SPDX-License-Identifier: Zlib
// The saver's X session: the connection to the display, the window it draws
// on (its own, the root or one it was given) and that window's format, the
// X errors and events, and the image the picture is put through, in shared
// memory (MIT-SHM) where the server offers it.
//
// The session is process-wide: one per process. A lost connection ends the
// process at once with one line and status 1; an error the server answers a
// request with does too, except a window destroyed by its owner, which only
// marks the window gone.
#pragma once

#include "target.h"
#include "window_image.h"

#include <cstddef>

// Connects to the display ($DISPLAY) and checks the window named (window:
// the id of SAVER_WINDOW's): that it exists and has a TrueColor visual of
// depth 24 or 32 with 8 bits per channel. Opens no window. Messages begin
// with program. On failure the reason is in error, one line without its
// program name or newline, and nothing is left open. Call once.
SaverOpen open_x_session(const char* program, SaverTargetKind target, unsigned long window, char* error,
                         std::size_t error_size);

// The window's format, once the session is open.
const WindowFormat& session_format();

// Makes the saver's own window, titled with the caption and mapped, when the
// run draws on one; someone else's window keeps its title and cursor. Then
// readies the drawing on it, and with text the font for draw_text. Call
// once, after open_x_session.
void open_window(const char* caption, bool text);

// Takes every event waiting, and tells what they changed: the window's
// size, whether it needs its black around the picture again, whether it has
// gone, and whether its own window was asked to end.
struct WindowState {
    int w, h;
    bool exposed;
    bool gone;
    bool ending;
};
const WindowState& read_events();
// The same as the last read_events gave, taking nothing.
const WindowState& window_state();
// Waits until an event comes, then reads them all as read_events does.
const WindowState& wait_for_events();

// Makes an image of w x h in the window's format, in shared memory if the
// server takes that (shared is then true), while the present one stays:
// use_new_image drops the present one and makes this one the image
// put_image puts. Does not return if there is no memory for it: the process
// ends with its line.
ImageMemory new_image(int w, int h, bool* shared);
void use_new_image();

// Puts the image into the window with its top left corner at (x, y), and
// waits until the server has drawn it: the image's memory may then be
// written again.
void put_image(int x, int y);

// Draws what the image's last scale_picture changed, at a whole factor,
// straight into the window as filled rectangles: black where the frame
// before was lit and this one is not, and each lit block in its colour, one
// request per colour. A frame is a few thousand blocks, so at a large factor
// this is far less for the server than a whole image; the window then shows
// what the image holds, as a put would have made it. Waits, as put_image
// does, until the server has drawn them.
void fill_changed_blocks(const WindowImage& image);

// Draws the line in the window's bottom left corner, white on black, as
// XScreenSaver's hacks show their frame rate (x_text.h). After open_window
// with text; the line is at most 63 characters.
void draw_text(const char* line);

// Paints the window black everywhere but the w x h rectangle at (x, y).
void paint_around(int x, int y, int w, int h);

// Gives back the display and everything it holds.
void close_x_session();

// Ends the process at once with "program: " and the formatted text as one
// line, and status 1.
[[noreturn]] void fail_now(const char* format, ...) __attribute__((format(printf, 1, 2)));
