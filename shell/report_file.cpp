// SPDX-License-Identifier: Zlib
// The run report, fps.txt in the working directory (report_file.h).
#include "report_file.h"

#include "process_end.h"
#include "ending_signals.h"
#include "temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

// The report is written under a fresh temporary name in the working directory
// and renamed over fps.txt once it is complete (temp_file.h). The demo only
// ever writes into a file it has just created itself (O_EXCL refuses anything
// that already stands at the temporary name, a planted link included), and
// the rename only changes a name in the working directory: it never follows a
// link, never opens a FIFO or a device, and fails on a directory. So nothing
// outside the working directory can be written, whatever stands at fps.txt or
// appears there meanwhile, and a reader sees either the earlier report or the
// whole new one. A write that fails midway (a full disk, a file-size limit)
// leaves the earlier report as it was.
//
// Opening fps.txt itself without following links and refusing a non-regular
// file afterwards would still open a FIFO or a device before refusing it,
// would truncate a hard link to some other file of the user's, and would
// leave a truncated report when the write fails; hence the rename.
//
// What stands at fps.txt beforehand decides whether a report is written at
// all: nothing, or a regular file this user may write, is replaced; anything
// else counts as a report that cannot be opened (a symlink, dangling or not,
// a FIFO, a device, a directory, a read-only file), and so does a working
// directory the user may not write in. Then no report is written and the run
// ends normally, without a message.

namespace {

// The report being written, and what to restore once it is renamed or
// removed: the signal mask and the SIGXFSZ disposition. One report per
// process.
struct PendingReport {
    TempFile file;
    sigset_t former_mask;
    struct sigaction former_xfsz;
};
PendingReport pending;

// True if fps.txt is absent, or a regular file this user may write.
bool report_may_be_replaced() {
    struct stat st;
    if (lstat(REPORT_FILE, &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && access(REPORT_FILE, W_OK) == 0;
}

}  // namespace

std::FILE* open_report_file() {
    if (!report_may_be_replaced()) return nullptr;
    // From the temporary file's creation to its rename, a few microseconds,
    // a signal that would end the demo waits: the report is then either
    // renamed into place or not written, never left under its temporary name.
    pending.former_mask = block_ending_signals();
    std::FILE* report = nullptr;
    if (temp_file_create(pending.file, AT_FDCWD, REPORT_FILE)) {
        report = fdopen(pending.file.fd, "w");
        if (report)
            pending.file.fd = -1;  // the stream owns it
        else
            temp_file_discard(pending.file);
    }
    if (!report) {
        restore_signal_mask(pending.former_mask);
        return nullptr;
    }
    // Past a file-size limit a write fails with EFBIG instead of killing
    // the demo.
    pending.former_xfsz = set_signal(SIGXFSZ, SIG_IGN);
    return report;
}

void close_report_file(std::FILE* report) {
    const bool written = std::fflush(report) == 0 && !std::ferror(report);
    const bool closed = std::fclose(report) == 0;
    // Checked again just before the rename: what may have appeared at
    // fps.txt meanwhile is refused as it would have been at the start.
    if (written && closed && report_may_be_replaced())
        temp_file_commit(pending.file);
    else
        temp_file_discard(pending.file);
    // In this order: a SIGXFSZ of a failed write, held back with the others,
    // is let through while it is still ignored.
    restore_signal_mask(pending.former_mask);
    restore_signal(SIGXFSZ, pending.former_xfsz);
}
