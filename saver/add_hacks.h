// SPDX-License-Identifier: Zlib
// lumidrift_saver --add-to-xscreensaver: the one step that sets the hacks up
// for XScreenSaver, adding those its user's settings file does not list yet
// to its programs: list (hack_list.h), so that xscreensaver-settings shows
// them and the daemon runs them.
//
// The file is $HOME/.xscreensaver (the user's home from the password
// database if HOME is unset), or the file a link there points to, which
// stays a link. It is replaced whole, by a complete new file of the same mode
// and owner renamed over it in its own folder, so that XScreenSaver, which
// reads it whenever it changes, never sees a part. A file that lists them
// all is left alone; one that is not a settings file, cannot be read, or may
// not be written by this user is refused with one line and left as it was.
// With no file, it makes one holding XScreenSaver's own list of hacks (from
// its app-defaults file) and these: a user without the file has had that
// list, and keeps it.
#pragma once

// Where XScreenSaver keeps its default settings, the programs: list among
// them.
constexpr const char* XSCREENSAVER_APP_DEFAULTS = "/etc/X11/app-defaults/XScreenSaver";

// The largest settings file it reads or writes: far more than any holds
// (XScreenSaver's own is about 10 kB).
constexpr long MAX_SETTINGS_SIZE = 1 << 20;

// Does it, saying what was done in one line on standard output, or why not
// in one on standard error begun with program; true if it was done (or
// nothing was left to do).
bool add_hacks_to_settings(const char* program);
