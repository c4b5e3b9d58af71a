// SPDX-License-Identifier: Zlib
// The screensavers' settings, kept for the user in the registry under
// HKEY_CURRENT_USER\Software\lumidrift, shared by the three .scr files:
//   Scaling   REG_SZ   "fill" (the default) or "whole"
// A missing value, one of another type or any other text means the default,
// so a damaged setting never keeps a screensaver from running.
#pragma once

#include "layout.h"

struct ScrSettings {
    PictureScaling scaling = PICTURE_FILL;
};

// The settings as the registry has them now.
ScrSettings read_settings();

// Writes every setting; false if the key cannot be made or written.
bool write_settings(const ScrSettings& settings);
