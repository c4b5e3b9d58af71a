// SPDX-License-Identifier: Zlib
// The numbers of the .scr files' resources (scr.rc.in).
#pragma once

// The string Windows lists a screensaver by.
#define IDS_DESCRIPTION 1

// The file's icon.
#define IDI_SCREENSAVER 1

#define IDD_SETTINGS 100
#define IDC_FILL 101
#define IDC_WHOLE 102
