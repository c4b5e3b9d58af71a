// SPDX-License-Identifier: Zlib
// The settings dialog a .scr shows for /c: the settings as read, changed by
// the user, and written on OK.
#pragma once

#include <cstdint>

// Shows the dialog, owned by the window given (0 for none), until the user
// closes it. Gives the exit status: 0, or 1 if the dialog could not be shown
// or the settings could not be written (the user is told).
int run_settings_dialog(const char* program, std::uintptr_t owner);
