// SPDX-License-Identifier: Zlib
// Where the hacks (lumidrift-rotate and the others, links to
// lumidrift_saver) are installed beside the lumidrift_saver that runs, and
// so how XScreenSaver's list must name them for its daemon to run them: the
// daemon looks for a hack named alone in its own hack folder and on its
// PATH, so hacks installed under another prefix (cmake --install --prefix
// DIR) are named by their paths.
#pragma once

#include <string>

// XScreenSaver's own hack folder, where the package installs the hacks.
constexpr const char* XSCREENSAVER_HACK_DIR = "/usr/libexec/xscreensaver";

enum HackFolderKind {
    HACKS_IN_XSCREENSAVERS_FOLDER,  // the daemon finds them by name
    HACKS_ELSEWHERE,                // in path, which the daemon does not search
    HACKS_NOT_INSTALLED,            // no such folder beside it (a build tree): by name, as best it can
    HACKS_UNNAMEABLE,               // in path, which holds a character an entry cannot
};

struct HackFolder {
    HackFolderKind kind;
    std::string path;  // the folder, without links; "" when not installed
};

// Finds them: the folder the install rules put them in, relative to this
// program's own, each hack in it a link to this very program.
HackFolder find_hack_folder();
