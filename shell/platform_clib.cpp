// SPDX-License-Identifier: Zlib
// The C library's side of every platform: clock, random seed, exit, report.
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

time_t clib_time(time_t* t) { return std::time(t); }
void clib_srand(unsigned seed) { std::srand(seed); }
int clib_atexit(void (*fn)()) { return std::atexit(fn); }
void clib_exit(int status) { std::exit(status); }

// ---- the run report -------------------------------------------------------------
//
// The report is written under a fresh temporary name in the working directory
// and renamed over fps.txt once it is complete. The demo only ever writes into
// a file it has just created itself (O_EXCL refuses anything that already
// stands at the temporary name, a planted link included), and the rename only
// changes a name in the working directory: it never follows a link, never
// opens a FIFO or a device, and fails on a directory. So nothing outside the
// working directory can be written, whatever stands at fps.txt or appears
// there meanwhile, and a reader sees either the earlier report or the whole
// new one. A write that fails midway (a full disk, a file-size limit) leaves
// the earlier report as it was.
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

constexpr char TEMP_PREFIX[] = ".fps.txt.";
constexpr int TEMP_SUFFIX_LENGTH = 8;
constexpr int TEMP_ATTEMPTS = 16;

// The report being written: its temporary name, and the SIGXFSZ disposition
// to restore once it is closed. One report per process.
struct PendingReport {
    char temp_path[sizeof TEMP_PREFIX + TEMP_SUFFIX_LENGTH];
    struct sigaction former_xfsz;
};
PendingReport pending;

// True if fps.txt is absent, or a regular file this user may write.
bool report_may_be_replaced() {
    struct stat st;
    if (lstat(REPORT_FILE, &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && access(REPORT_FILE, W_OK) == 0;
}

// Creates the temporary file with a random name. Its mode is 0666 less the
// umask (and a directory's default ACL), as for any new file fopen makes.
int create_temp_file() {
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
        unsigned char random[TEMP_SUFFIX_LENGTH];
        if (getentropy(random, sizeof random) != 0) return -1;
        char* p = pending.temp_path;
        for (const char c : TEMP_PREFIX) {
            if (c) *p++ = c;
        }
        for (const unsigned char r : random) *p++ = DIGITS[r % (sizeof DIGITS - 1)];
        *p = '\0';
        const int fd = open(pending.temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::FILE* open_report_file() {
    if (!report_may_be_replaced()) return nullptr;
    const int fd = create_temp_file();
    if (fd < 0) return nullptr;
    std::FILE* report = fdopen(fd, "w");
    if (!report) {
        close(fd);
        unlink(pending.temp_path);
        return nullptr;
    }
    // Past a file-size limit a write fails with EFBIG instead of killing
    // the demo.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &pending.former_xfsz);
    return report;
}

void close_report_file(std::FILE* report) {
    const bool written = std::fflush(report) == 0 && !std::ferror(report);
    const bool closed = std::fclose(report) == 0;
    sigaction(SIGXFSZ, &pending.former_xfsz, nullptr);
    // Checked again just before the rename: what may have appeared at
    // fps.txt meanwhile is refused as it would have been at the start.
    if (!written || !closed || !report_may_be_replaced() ||
        std::rename(pending.temp_path, REPORT_FILE) != 0)
        unlink(pending.temp_path);
}
