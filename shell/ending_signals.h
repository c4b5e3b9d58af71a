// SPDX-License-Identifier: Zlib
// The signals that would end the process, held back while it does something
// that must not be left half done: a file put in place under a temporary
// name (temp_file.h), the run report, the saver's shared memory segment.
#pragma once

#include <csignal>

// Every signal whose default action ends the process, but those that report
// a fault of the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS, SIGABRT): those come from a broken state, in which their default
// action (and its core dump) and a sanitizer's own handler are what is
// wanted. SIGKILL and SIGSTOP cannot be caught or blocked.
sigset_t ending_signals();

// Blocks every one of ending_signals(): one sent meanwhile waits until the
// mask is restored. Gives the mask to restore.
sigset_t block_ending_signals();
void restore_signal_mask(const sigset_t& mask);
