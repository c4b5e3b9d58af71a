// SPDX-License-Identifier: Zlib
#include "hack_folder.h"

#include "demo_list.h"
#include "hack_name.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The path with every link followed, or "".
std::string real_path(const std::string& path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? real : "";
}

// A path an entry may hold as the start of its command: XScreenSaver reads
// a first word up to a ':' as a visual's name, splits the command at blanks
// and hands one with quotes or shell characters to the shell.
bool fits_an_entry(const std::string& path) {
    for (const char c : path)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("/._+,@%=-", c)))
            return false;
    return true;
}

}  // namespace

HackFolder find_hack_folder() {
    const std::string self = real_path("/proc/self/exe");
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {HACKS_NOT_INSTALLED, ""};
    const std::string folder = real_path(self.substr(0, slash + 1) + LUMIDRIFT_HACKS_FROM_SAVER);
    if (folder.empty()) return {HACKS_NOT_INSTALLED, ""};
    for (const DemoEntry& demo : DEMOS)
        if (real_path(folder + "/" + HACK_PREFIX + demo.short_name) != self) return {HACKS_NOT_INSTALLED, ""};
    if (folder == real_path(XSCREENSAVER_HACK_DIR)) return {HACKS_IN_XSCREENSAVERS_FOLDER, folder};
    return {fits_an_entry(folder) ? HACKS_ELSEWHERE : HACKS_UNNAMEABLE, folder};
}
