// SPDX-License-Identifier: Zlib
#include "temp_file.h"

#include "ending_signals.h"
#include "process_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat, renameat2
#include <cstring>

namespace {

constexpr char SUFFIX_DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int SUFFIX_LENGTH = 8;
constexpr int ATTEMPTS = 16;

// The temporary files that exist, for the signal handler and for an end in
// another thread (end_with_line): a program has at most a few at once (the
// renderer a picture, a GIF and a video; a demo its report). Changed only
// while the ending signals are blocked, so the handler never sees an entry
// half made; an entry is listed once its name is complete (release, acquire),
// and one whose file another thread has just renamed into place names a file
// that is no longer there. Lock-free, so a signal handler may read it.
constexpr int MAX_LIVE = 4;
std::atomic<TempFile*> live[MAX_LIVE];
static_assert(std::atomic<TempFile*>::is_always_lock_free);

// Only async-signal-safe calls. The signal is blocked while this runs, so
// raise leaves it pending until the return, when its default action ends
// the process.
void remove_temp_files_and_end(int signal_number) {
    remove_temp_files();
    set_signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

int free_slot() {
    for (int i = 0; i < MAX_LIVE; ++i)
        if (!live[i].load(std::memory_order_relaxed)) return i;
    return -1;
}

// Drops the file from the list; the ending signals are blocked.
void forget(TempFile& file) {
    for (std::atomic<TempFile*>& entry : live)
        if (entry.load(std::memory_order_relaxed) == &file) entry.store(nullptr, std::memory_order_release);
    file.temp_name[0] = '\0';
}

}  // namespace

void remove_temp_files() {
    for (const std::atomic<TempFile*>& entry : live)
        if (const TempFile* file = entry.load(std::memory_order_acquire)) unlinkat(file->folder, file->temp_name, 0);
}

void remove_temp_files_on_signals() {
    const sigset_t set = ending_signals();
    for (int s = 1; s < NSIG; ++s) {
        if (sigismember(&set, s) != 1) continue;
        // A second signal waits until the first has ended the process.
        if (!signal_ignored(s)) set_signal(s, remove_temp_files_and_end, 0, &set);
    }
}

bool temp_file_create(TempFile& file, int folder, const char* name) {
    file.folder = folder;
    file.fd = -1;
    file.temp_name[0] = '\0';
    const std::size_t length = std::strlen(name);
    // "." NAME "." SUFFIX, and the '\0'
    if (length + 2 + SUFFIX_LENGTH >= sizeof file.temp_name) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(file.name, name, length + 1);
    char temp[TEMP_FILE_NAME_MAX];
    temp[0] = '.';
    std::memcpy(temp + 1, name, length);
    temp[length + 1] = '.';
    char* const suffix = temp + length + 2;
    suffix[SUFFIX_LENGTH] = '\0';

    const sigset_t old = block_ending_signals();
    const int slot = free_slot();
    int reason = EMFILE;
    for (int attempt = 0; slot >= 0 && attempt < ATTEMPTS; ++attempt) {
        unsigned char random[SUFFIX_LENGTH];
        if (getentropy(random, sizeof random) != 0) {
            reason = errno;
            break;
        }
        for (int i = 0; i < SUFFIX_LENGTH; ++i)
            suffix[i] = SUFFIX_DIGITS[random[i] % (sizeof SUFFIX_DIGITS - 1)];
        file.fd = openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        reason = errno;
        if (file.fd >= 0) {
            std::memcpy(file.temp_name, temp, length + 3 + SUFFIX_LENGTH);
            live[slot].store(&file, std::memory_order_release);
            break;
        }
        if (reason != EEXIST) break;
    }
    restore_signal_mask(old);
    errno = reason;
    return file.fd >= 0;
}

namespace {

// Renames the temporary file to the final name where nothing stands there:
// 0, or why not. On a file system without such a rename, a second link
// (which fails where the name is taken too), then the temporary name removed.
int put_in_place_new(const TempFile& file) {
#ifdef RENAME_NOREPLACE
    if (renameat2(file.folder, file.temp_name, file.folder, file.name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (linkat(file.folder, file.temp_name, file.folder, file.name, 0) != 0) return errno;
    unlinkat(file.folder, file.temp_name, 0);
    return 0;
}

// Closes the file and puts it in place, replacing what stands there or not.
bool commit(TempFile& file, bool replace) {
    int reason = 0;
    if (file.fd >= 0 && close(file.fd) != 0) reason = errno;
    file.fd = -1;
    const sigset_t old = block_ending_signals();
    if (reason == 0 && replace && renameat(file.folder, file.temp_name, file.folder, file.name) != 0)
        reason = errno;
    if (reason == 0 && !replace) reason = put_in_place_new(file);
    if (reason != 0) unlinkat(file.folder, file.temp_name, 0);
    forget(file);
    restore_signal_mask(old);
    errno = reason;
    return reason == 0;
}

}  // namespace

bool is_temp_name_for(const char* candidate, const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strlen(candidate) != length + 2 + SUFFIX_LENGTH || candidate[0] != '.' ||
        std::strncmp(candidate + 1, name, length) != 0 || candidate[length + 1] != '.')
        return false;
    for (const char* c = candidate + length + 2; *c; ++c)
        if (!std::strchr(SUFFIX_DIGITS, *c)) return false;
    return true;
}

bool temp_file_commit(TempFile& file) { return commit(file, true); }

bool temp_file_commit_new(TempFile& file) { return commit(file, false); }

void temp_file_discard(TempFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    const sigset_t old = block_ending_signals();
    if (file.temp_name[0] != '\0') unlinkat(file.folder, file.temp_name, 0);
    forget(file);
    restore_signal_mask(old);
}
