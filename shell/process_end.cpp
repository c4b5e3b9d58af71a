// SPDX-License-Identifier: Zlib
// Signals and the end of the process (process_end.h).
#include "process_end.h"

#include "temp_file.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

// Swaps signal dispositions through sigaction, handing back the former one for a later restore,
// and ends the process with a bare write and _exit, which leave stdio's buffers and locks alone.
struct sigaction set_signal(int signal_number, void (*handler)(int), int flags, const sigset_t* mask) {
    struct sigaction action = {}, former = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (mask)
        action.sa_mask = *mask;
    else
        sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, &former);
    return former;
}

void restore_signal(int signal_number, const struct sigaction& former) {
    sigaction(signal_number, &former, nullptr);
}

bool signal_ignored(int signal_number) {
    struct sigaction current;
    // A null new action only queries; a failed query counts as not ignored.
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void end_with_line(const char* line, std::size_t length, int status) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        for (;;) pause();
    }
    // No temporary file outlives the process: a report or a settings file
    // being written in another thread is removed, as a signal would remove it.
    remove_temp_files();
    const ssize_t written = write(STDERR_FILENO, line, length);
    static_cast<void>(written);
    _exit(status);
}
