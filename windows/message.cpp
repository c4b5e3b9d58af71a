// SPDX-License-Identifier: Zlib
#include "message.h"

#include <windows.h>

#include <cstdio>
#include <string>

void tell_user(const char* program, const char* line, const char* hint) {
    std::string text = std::string(program) + ": " + line + "\n";
    if (hint) text += std::string(hint) + "\n";
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    // A window program may have no standard error: the handle is then null, or a stale one whose
    // file type is unknown.
    if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    // Blocks until dismissed, so fail_now exits only afterwards.
    MessageBoxA(nullptr, text.c_str(), program, MB_OK | MB_ICONERROR);
}
