// SPDX-License-Identifier: Zlib
#include "ending_signals.h"

// Collects the signals that end a process and holds them back between block_ending_signals and
// restore_signal_mask, which must be given the mask the former returned.
sigset_t ending_signals() {
    static const int LISTED[] = {
        SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    sigset_t set;
    sigemptyset(&set);
    for (const int s : LISTED) sigaddset(&set, s);
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
    // Every real-time signal the C library leaves to programs ends one by default.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
#endif
    return set;
}

sigset_t block_ending_signals() {
    const sigset_t set = ending_signals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

// Replacing the whole mask, rather than unblocking the set, keeps blocked whatever was blocked
// beforehand.
void restore_signal_mask(const sigset_t& mask) { sigprocmask(SIG_SETMASK, &mask, nullptr); }
