// SPDX-License-Identifier: Zlib
// Signals and the end of the process: the one way the programs set what a
// signal does, and the one way they end at once with a line.
#pragma once

#include <signal.h>

#include <cstddef>

// Sets what the signal does: handler, or SIG_IGN or SIG_DFL, with the
// sigaction flags given and, while the handler runs, the signals of mask
// blocked as well as this one (none if mask is null). Gives what it did
// before, for restore_signal.
struct sigaction set_signal(int signal_number, void (*handler)(int), int flags = 0,
                            const sigset_t* mask = nullptr);
void restore_signal(int signal_number, const struct sigaction& former);

// Whether the signal is ignored, as one started by a shell in the background
// or under nohup may be from the start.
bool signal_ignored(int signal_number);

// Removes every temporary file being written (temp_file.h), writes the line
// (its length given, newline included) to standard error and ends the
// process at once with the status, without exit handlers.
// Async-signal-safe, for a signal handler or a library's error handler that
// may be reached in the middle of any call and in any thread: if two get
// here at once, the first one's line is written whole and the other waits
// for the end. No signal handler runs in the calling thread from here on, so
// none can wait here for a line this thread is writing.
[[noreturn]] void end_with_line(const char* line, std::size_t length, int status);

// The same with a line known at compile time.
template <std::size_t N>
[[noreturn]] void end_with_line(const char (&line)[N], int status) {
    end_with_line(line, N - 1, status);
}
