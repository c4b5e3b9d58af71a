// SPDX-License-Identifier: Zlib
// The saver's hacks in the text of an XScreenSaver settings file
// (~/.xscreensaver): whether its programs: list names them, and the text
// with those it lacks added at the end of the list, every other byte kept.
//
// The file is X resource lines, "name: value", a value going on over the
// next line after a backslash at a line's end; '#' and '!' begin comments.
// The programs: value is a list of entries, each ended by the two
// characters \n: "[-] [VISUAL:] ["LABEL"] COMMAND", '-' for a hack the
// user has turned off. A hack is in the list when an entry's command starts
// with its name (or a path ending in it), whether turned off or not.
//
// Plain text work, no file and no X: the command that changes the file is
// add_hacks.h.
#pragma once

#include <string>

enum HackListResult {
    HACKS_ADDED,         // some were missing: text has them added
    HACKS_ALL_THERE,     // the list names every one: nothing to change
    HACKS_NOT_SETTINGS,  // not a settings file: reason says why
};

// The entries added, one line each as XScreenSaver writes them, for the
// hacks the file lacks: each demo's lumidrift-SHORT with --root, named by
// its path in folder unless that is "" (the daemon then finds it in its own
// hack folder or on its PATH). When the
// file has no programs: list, it gets one: defaults, the programs: list of
// XScreenSaver's own app-defaults file (its "*programs:" resource, as that
// file holds it), with the three after it, so that every hack the user had
// stays; or the three alone if defaults has no such list. added lists the
// hacks added, by name, "lumidrift-rotate, lumidrift-space and
// lumidrift-transform". reason is one line without a newline. A hack counts
// as listed whatever folder its entry names it in.
HackListResult add_hacks_to_list(const std::string& settings, const std::string& defaults, std::string& text,
                                 std::string& added, std::string& reason, const std::string& folder = "");

// A new settings file holding only the programs: list, for a user who has
// none yet (XScreenSaver's defaults for everything else): as
// add_hacks_to_list on an empty file, with lines saying what made it.
// with_defaults tells whether defaults had a list to start it with.
std::string new_settings_with_hacks(const std::string& defaults, std::string& added, bool& with_defaults,
                                    const std::string& folder = "");
