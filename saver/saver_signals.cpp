// SPDX-License-Identifier: Zlib
#include "saver_signals.h"

#include "process_end.h"

#include <signal.h>

#include <initializer_list>

void set_saver_signal_dispositions() {
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) set_signal(s, SIG_DFL);
    set_signal(SIGPIPE, SIG_IGN);
    sigset_t ends;
    sigemptyset(&ends);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&ends, s);
    // Unblocking comes last, so that a signal already pending meets the action set above: a
    // waiting SIGTERM ends the process here.
    sigprocmask(SIG_UNBLOCK, &ends, nullptr);
}
