// SPDX-License-Identifier: Zlib
#include "add_hacks.h"

#include "command_line.h"
#include "ending_signals.h"
#include "hack_list.h"
#include "temp_file.h"
#include "write_all.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Far more than any settings file holds (XScreenSaver's own is about 10 kB).
constexpr off_t MAX_SETTINGS_SIZE = 1 << 20;

// The file being written: in static storage while it exists (temp_file.h).
TempFile pending;

bool refuse(const char* program, const std::string& message) {
    failed(program, message);
    return false;
}

std::string reason_of(int error) { return std::strerror(error); }

// The whole of a regular file, at most MAX_SETTINGS_SIZE bytes; false with
// a reason if it cannot be read or is none. st is the file's.
bool read_file(const char* path, std::string& text, struct stat& st, std::string& reason) {
    // No waiting on a FIFO put there: it is refused once open.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = reason_of(errno);
        return false;
    }
    bool ok = fstat(fd, &st) == 0;
    if (!ok) reason = reason_of(errno);
    else if (!S_ISREG(st.st_mode)) ok = false, reason = "not a file";
    else if (st.st_size > MAX_SETTINGS_SIZE) ok = false, reason = "far too large for a settings file";
    text.clear();
    char buffer[8192];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false, reason = reason_of(errno);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(MAX_SETTINGS_SIZE))
            ok = false, reason = "far too large for a settings file";
    }
    close(fd);
    return ok;
}

// Puts text in place of the file name in folder (its path for messages):
// a new file of the mode and owner given (those of the file it replaces),
// synced, then renamed over it. While the new file exists a signal that
// would end the process waits, so it is renamed into place or removed,
// never left behind. Empty on success, else why not.
std::string replace_file(const std::string& folder, const std::string& name, const std::string& text, mode_t mode,
                         uid_t owner, gid_t group, bool keep) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return "cannot open the folder " + folder + ": " + reason_of(errno);
    const sigset_t mask = block_ending_signals();
    std::string error;
    if (!temp_file_create(pending, dir, name.c_str())) {
        error = "cannot write in " + folder + ": " + reason_of(errno);
    } else {
        if (keep && (fchmod(pending.fd, mode & 07777) != 0 ||
                     ((owner != geteuid() || group != getegid()) && fchown(pending.fd, owner, group) != 0)))
            error = "cannot give the new file the old one's mode and owner: " + reason_of(errno);
        else if (!write_all(pending.fd, text.data(), text.size()) || fsync(pending.fd) != 0)
            error = "cannot write in " + folder + ": " + reason_of(errno);
        if (error.empty()) {
            if (!temp_file_commit(pending)) error = "cannot put the new file in place: " + reason_of(errno);
        } else {
            temp_file_discard(pending);
        }
    }
    restore_signal_mask(mask);
    close(dir);
    return error;
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

}  // namespace

bool add_hacks_to_settings(const char* program) {
    const std::string home = home_folder();
    if (home.empty()) return refuse(program, "cannot tell the home folder: HOME is not set");
    const std::string path = home + "/.xscreensaver";

    // The file, or what a link there points to: the link stays, its file is
    // replaced.
    std::string file = path;
    struct stat st;
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return refuse(program, "cannot read " + path + ": " + reason_of(errno));
    if (exists && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (!realpath(path.c_str(), target))
            return refuse(program, path + " is a link that leads to no file: " + reason_of(errno));
        file = target;
    }
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == 0 ? "/" : file.substr(0, slash);
    const std::string name = file.substr(slash + 1);
    const std::string shown = file == path ? path : path + " (" + file + ")";

    std::string defaults, ignored;
    struct stat defaults_st;
    if (!read_file(XSCREENSAVER_APP_DEFAULTS, defaults, defaults_st, ignored)) defaults.clear();

    std::string text, added, reason;
    if (!exists) {
        bool with_defaults = false;
        text = new_settings_with_hacks(defaults, added, with_defaults);
        const std::string error = replace_file(folder, name, text, 0, 0, 0, false);
        if (!error.empty()) return refuse(program, error + "; nothing was written");
        std::printf("Made %s, with %s%s.\n", path.c_str(), with_defaults ? "XScreenSaver's own list of hacks and " : "",
                    added.c_str());
        return std::fflush(stdout) == 0;
    }

    std::string settings;
    if (!read_file(file.c_str(), settings, st, reason)) return refuse(program, "cannot read " + shown + ": " + reason);
    switch (add_hacks_to_list(settings, defaults, text, added, reason)) {
    case HACKS_NOT_SETTINGS:
        return refuse(program, shown + " is not XScreenSaver's settings file (" + reason + "); it was left as it was");
    case HACKS_ALL_THERE:
        std::printf("%s already lists the lumidrift hacks; nothing to change.\n", shown.c_str());
        return std::fflush(stdout) == 0;
    case HACKS_ADDED: break;
    }
    // A file its owner made read-only is not to be replaced behind its back.
    if (access(file.c_str(), W_OK) != 0)
        return refuse(program, "cannot change " + shown + ": " + reason_of(errno) + "; it was left as it was");
    const std::string error = replace_file(folder, name, text, st.st_mode, st.st_uid, st.st_gid, true);
    if (!error.empty()) return refuse(program, error + "; " + shown + " was left as it was");
    std::printf("Added %s to the programs: list in %s.\n", added.c_str(), shown.c_str());
    return std::fflush(stdout) == 0;
}
