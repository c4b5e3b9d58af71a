// SPDX-License-Identifier: Zlib
#include "add_hacks.h"

#include "command_line.h"
#include "ending_signals.h"
#include "hack_folder.h"
#include "hack_list.h"
#include "process_end.h"
#include "temp_file.h"
#include "write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Another program's change met is read again from the start, this many
// times at most.
constexpr int ATTEMPTS = 8;

// A temporary file of this command's younger than this may be a run's that
// is writing now; an older one was left by a run that was killed.
constexpr time_t STRAY_AGE_SECONDS = 60;

// The file being written: in static storage while it exists (temp_file.h).
TempFile pending;

std::string reason_of(int error) { return std::strerror(error); }

// The whole of the regular file open as fd, at most MAX_SETTINGS_SIZE
// bytes; false with a reason if it cannot be read or is none. st is the
// file's.
bool read_all(int fd, std::string& text, struct stat& st, std::string& reason) {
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
    return ok;
}

// The home folder and whose it is: the settings file there is written only
// as that user's.
struct Home {
    std::string path;
    uid_t owner;
    gid_t group;  // the owner's own group, for a file made for them
};

std::string user_name(uid_t uid) {
    const passwd* user = getpwuid(uid);
    return user && user->pw_name ? user->pw_name : "user " + std::to_string(uid);
}

// The file's folder, open, and what was found there.
struct Place {
    std::string path;    // HOME/.xscreensaver
    std::string folder;  // the folder of the file (a link's target's)
    std::string name;    // its name there
    std::string shown;   // how the lines name it
    int dir;
};

// What one reading of the file comes to.
enum Step { STEP_DONE, STEP_REFUSED, STEP_AGAIN };

// Writes text as the new file for place, of the mode given (keep) or a new
// file's, and of the owner and group given where they are not this
// process's own; leaves it in pending, synced. Empty, or why not (nothing
// is then left).
std::string write_new_file(const Place& place, const std::string& text, bool keep, mode_t mode, uid_t owner,
                           gid_t group) {
    if (!temp_file_create(pending, place.dir, place.name.c_str()))
        return "cannot write in " + place.folder + ": " + reason_of(errno);
    std::string error;
    if ((keep && fchmod(pending.fd, mode & 07777) != 0) ||
        ((owner != geteuid() || (keep && group != getegid())) && fchown(pending.fd, owner, group) != 0))
        error = "cannot give the new file " + std::string(keep ? "the old one's mode and owner" : "its owner") + ": " +
                reason_of(errno);
    else if (!write_all(pending.fd, text.data(), text.size()) || fsync(pending.fd) != 0)
        error = "cannot write in " + place.folder + ": " + reason_of(errno);
    if (!error.empty()) temp_file_discard(pending);
    return error;
}

// Whether the file at the place is still the one read: the same file, of
// the same size, not written since.
bool unchanged(const Place& place, const struct stat& read) {
    struct stat now;
    return fstatat(place.dir, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == read.st_dev &&
           now.st_ino == read.st_ino && now.st_size == read.st_size && now.st_mtim.tv_sec == read.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == read.st_mtim.tv_nsec;
}

// Removes the temporary files of this command's that runs killed while they
// wrote left beside the file: its own names only, regular files of the
// home's owner, old enough. What it says of them, "" for none.
std::string remove_strays(const Place& place, uid_t owner) {
    const int copy = dup(place.dir);
    DIR* const folder = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!folder) {
        if (copy >= 0) close(copy);
        return "";
    }
    std::string removed;
    int count = 0;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(folder)) {
        struct stat st;
        if (!is_temp_name_for(entry->d_name, place.name.c_str()) ||
            fstatat(place.dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != owner || now - st.st_mtime < STRAY_AGE_SECONDS ||
            unlinkat(place.dir, entry->d_name, 0) != 0)
            continue;
        removed += (count++ ? ", " : "") + place.folder + "/" + entry->d_name;
    }
    closedir(folder);
    if (count == 0) return "";
    return "; removed " + removed + (count == 1 ? ", which a run that was killed had left"
                                                 : ", which runs that were killed had left");
}

// How the line says the entries name the hacks.
std::string how_named(const HackFolder& hacks) {
    switch (hacks.kind) {
    case HACKS_ELSEWHERE: return ", by their paths in " + hacks.path + ", which XScreenSaver does not search";
    case HACKS_NOT_INSTALLED: return ", by name alone (none is installed beside this lumidrift_saver)";
    default: return "";
    }
}

// With no file there: makes one, unless one appears meanwhile.
Step make_file(const Place& place, const Home& home, const HackFolder& hacks, const std::string& defaults,
               std::string& said) {
    std::string added;
    bool with_defaults = false;
    const std::string text =
        new_settings_with_hacks(defaults, added, with_defaults, hacks.kind == HACKS_ELSEWHERE ? hacks.path : "");
    const sigset_t mask = block_ending_signals();
    said = write_new_file(place, text, false, 0, home.owner, home.group);
    Step step = said.empty() ? STEP_DONE : STEP_REFUSED;
    if (step == STEP_DONE && !temp_file_commit_new(pending)) {
        step = errno == EEXIST ? STEP_AGAIN : STEP_REFUSED;
        said = "cannot put the new file in place: " + reason_of(errno);
    }
    restore_signal_mask(mask);
    if (step == STEP_REFUSED) said += "; nothing was written";
    if (step != STEP_DONE) return step;
    said = "Made " + place.path + ", with " + (with_defaults ? "XScreenSaver's own list of hacks and " : "") + added +
           how_named(hacks) + remove_strays(place, home.owner);
    return STEP_DONE;
}

// With a file there: adds the hacks it lacks, unless it changes meanwhile.
Step change_file(const Place& place, const Home& home, const HackFolder& hacks, const std::string& defaults,
                 std::string& said) {
    // Opened in the folder without following a link: what is read is what
    // is replaced, and a link put there since is met afresh.
    const int fd = openat(place.dir, place.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOENT)) return STEP_AGAIN;
    std::string settings, reason;
    struct stat st;
    const bool read = fd >= 0 && read_all(fd, settings, st, reason);
    if (fd < 0) reason = reason_of(errno);
    else close(fd);
    if (!read) {
        said = "cannot read " + place.shown + ": " + reason;
        return STEP_REFUSED;
    }
    // Run by root for a user, a link of the user's may lead anywhere: only
    // that user's own file is theirs to change.
    if (st.st_uid != home.owner) {
        said = "cannot change " + place.shown + ": it is " + user_name(st.st_uid) + "'s, not " +
               user_name(home.owner) + "'s, whose home " + home.path + " is; it was left as it was";
        return STEP_REFUSED;
    }
    std::string text, added;
    switch (add_hacks_to_list(settings, defaults, text, added, reason,
                              hacks.kind == HACKS_ELSEWHERE ? hacks.path : "")) {
    case HACKS_NOT_SETTINGS:
        said = place.shown + " is not XScreenSaver's settings file (" + reason + "); it was left as it was";
        return STEP_REFUSED;
    case HACKS_ALL_THERE:
        said = place.shown + " already lists the lumidrift hacks; nothing to change" + remove_strays(place, home.owner);
        return STEP_DONE;
    case HACKS_ADDED: break;
    }
    // What it writes, the next run reads.
    if (text.size() > static_cast<std::size_t>(MAX_SETTINGS_SIZE)) {
        said = "cannot add the hacks to " + place.shown + ": it would grow past " + std::to_string(MAX_SETTINGS_SIZE) +
               " bytes, more than a settings file holds; it was left as it was";
        return STEP_REFUSED;
    }
    // A file its owner made read-only is not to be replaced behind its back.
    if (faccessat(place.dir, place.name.c_str(), W_OK, 0) != 0) {
        said = "cannot change " + place.shown + ": " + reason_of(errno) + "; it was left as it was";
        return STEP_REFUSED;
    }
    const sigset_t mask = block_ending_signals();
    said = write_new_file(place, text, true, st.st_mode, st.st_uid, st.st_gid);
    Step step = said.empty() ? STEP_DONE : STEP_REFUSED;
    if (step == STEP_DONE && !unchanged(place, st)) {
        temp_file_discard(pending);
        step = STEP_AGAIN;
    } else if (step == STEP_DONE && !temp_file_commit(pending)) {
        said = "cannot put the new file in place: " + reason_of(errno);
        step = STEP_REFUSED;
    }
    restore_signal_mask(mask);
    if (step == STEP_REFUSED) said += "; " + place.shown + " was left as it was";
    if (step != STEP_DONE) return step;
    said = "Added " + added + " to the programs: list in " + place.shown + how_named(hacks) +
           remove_strays(place, home.owner);
    return STEP_DONE;
}

// One reading of HOME/.xscreensaver, or of the file its link leads to.
Step add_once(const Home& home, const HackFolder& hacks, const std::string& defaults, std::string& said) {
    Place place{home.path + "/.xscreensaver", "", "", "", -1};
    std::string file = place.path;
    struct stat st;
    const bool exists = lstat(place.path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        said = "cannot read " + place.path + ": " + reason_of(errno);
        return STEP_REFUSED;
    }
    if (exists && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (!realpath(place.path.c_str(), target)) {
            said = place.path + " is a link that leads to no file: " + reason_of(errno);
            return STEP_REFUSED;
        }
        file = target;
    }
    const std::size_t slash = file.rfind('/');
    place.folder = slash == 0 ? "/" : file.substr(0, slash);
    place.name = file.substr(slash + 1);
    place.shown = file == place.path ? place.path : place.path + " (" + file + ")";
    place.dir = open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place.dir < 0) {
        said = "cannot open the folder " + place.folder + ": " + reason_of(errno);
        return STEP_REFUSED;
    }
    const Step step = exists ? change_file(place, home, hacks, defaults, said)
                             : make_file(place, home, hacks, defaults, said);
    close(place.dir);
    return step;
}

bool find_home(Home& home, std::string& error) {
    const char* variable = std::getenv("HOME");
    const passwd* user = variable && *variable ? nullptr : getpwuid(getuid());
    home.path = variable && *variable ? variable : user && user->pw_dir ? user->pw_dir : "";
    if (home.path.empty()) {
        error = "cannot tell the home folder: HOME is not set";
        return false;
    }
    struct stat st;
    if (stat(home.path.c_str(), &st) != 0) {
        error = "cannot read the home folder " + home.path + ": " + reason_of(errno);
        return false;
    }
    home.owner = st.st_uid;
    const passwd* owner = getpwuid(st.st_uid);
    home.group = owner ? owner->pw_gid : st.st_gid;
    return true;
}

}  // namespace

bool add_hacks_to_settings(const char* program) {
    // A file size limit reached is told as a failed write, not by the
    // signal's ending the process without a word.
    set_signal(SIGXFSZ, SIG_IGN);
    Home home;
    std::string said;
    if (!find_home(home, said)) return failed(program, said), false;
    const HackFolder hacks = find_hack_folder();
    if (hacks.kind == HACKS_UNNAMEABLE)
        return failed(program, "cannot name the hacks in " + hacks.path +
                                   " in XScreenSaver's list: an entry cannot hold that path; nothing was written"),
               false;

    std::string defaults, ignored;
    struct stat defaults_st;
    const int defaults_fd = open(XSCREENSAVER_APP_DEFAULTS, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (defaults_fd < 0 || !read_all(defaults_fd, defaults, defaults_st, ignored)) defaults.clear();
    if (defaults_fd >= 0) close(defaults_fd);

    Step step = STEP_AGAIN;
    for (int attempt = 0; attempt < ATTEMPTS && step == STEP_AGAIN; ++attempt)
        step = add_once(home, hacks, defaults, said);
    if (step == STEP_AGAIN)
        said = home.path + "/.xscreensaver kept changing while it was read (another program writes it); it was left "
                           "as it was";
    if (step != STEP_DONE) return failed(program, said), false;
    if (std::printf("%s.\n", said.c_str()) >= 0 && std::fflush(stdout) == 0) return true;
    failed(program, said + ", but cannot say so on standard output: " + reason_of(errno));
    return false;
}
