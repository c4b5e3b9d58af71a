// SPDX-License-Identifier: Zlib
// One line for the user from a .scr, which is a window program with no
// console of its own: on standard error when it has one (started from a
// console, or with its output sent to a file or a pipe), else in a message
// box, which waits for the user.
#pragma once

// Tells "PROGRAM: line", and then the hint after it on a line of its own
// if one is given.
void tell_user(const char* program, const char* line, const char* hint = nullptr);
