// SPDX-License-Identifier: Zlib
// What the command lines of lumidrift_render and lumidrift_saver have in
// common, so that the two programs answer alike: their exit statuses, the
// lines of a bad argument and a failure, the demo a word names, and the
// numbers they take.
#pragma once

#include "demo_list.h"

#include <cstdint>
#include <string>

// Exit statuses (0 is success).
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_BAD_ARGUMENT = 2;

// "PROGRAM: MESSAGE" and the hint to --help on standard error; gives
// STATUS_BAD_ARGUMENT. message is one line without its newline.
int bad_argument(const char* program, const std::string& message);

// "PROGRAM: MESSAGE" on standard error; gives STATUS_FAILED.
int failed(const char* program, const std::string& message);

// The short names of the demos as a user may be offered them:
// "transform, rotate or space".
std::string demo_choices();

// The demo called word, by its program name or its short name; or null, with
// error "unknown demo 'WORD': choose " and the choices.
const DemoEntry* choose_demo(const char* word, std::string& error);

// Reads the digits of the base (10, or 16 with either case of a to f) at
// text, no sign and no blank, stopping at the first character that is not
// one. Gives how many it read (0 if none), or -1 once the number passes max;
// value is the number read.
int read_whole_number(const char* text, int base, std::uint64_t max, std::uint64_t& value);

// The whole of text as such a number: the digits read, 0 for none or for
// anything after them, -1 once the number passes max.
int read_whole_text(const char* text, int base, std::uint64_t max, std::uint64_t& value);

// The whole of text as a decimal number from 0 to max. Gives "" or
// "WHAT 'TEXT' is too large (at most MAX)" or "WHAT 'TEXT' is not a whole
// number".
std::string parse_whole_number(const char* text, std::uint32_t max, const char* what,
                               std::uint32_t& value);

// The whole of text as a decimal number from min to max. Gives "" or
// "NAME must be a whole number from MIN to MAX, not 'TEXT'".
std::string parse_number_in_range(const char* text, std::uint32_t min, std::uint32_t max,
                                  const char* name, std::uint32_t& value);

// How a command line writes a window: an X window id (decimal, or
// hexadecimal after 0x, as XScreenSaver writes them) or a Windows window
// handle (decimal; 32 bits even in a 64-bit process).
enum WindowNumber { X_WINDOW_ID, WINDOWS_HANDLE };

// The whole of text as such a window, 1 to 2^32 - 1. Gives "" or, after
// "WHAT 'TEXT'", "is too large for a window id", "is not a window id
// (decimal, or hexadecimal after 0x)" or "names no window" (a handle: "...
// window handle", "(a decimal number)").
std::string parse_window_number(const char* text, WindowNumber kind, const char* what, std::uint64_t& window);
