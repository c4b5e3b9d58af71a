// SPDX-License-Identifier: Zlib
#include "settings.h"

#include <windows.h>

#include <cwchar>

namespace {

const wchar_t KEY[] = L"Software\\lumidrift";
const wchar_t SCALING[] = L"Scaling";
const wchar_t FILL[] = L"fill";
const wchar_t WHOLE[] = L"whole";

}  // namespace

ScrSettings read_settings() {
    ScrSettings settings;
    // Room for the longest value and one character more: anything longer is
    // refused by the call, and so taken as the default.
    wchar_t text[8];
    DWORD bytes = sizeof text;
    // The call fails on a missing value or another type, leaving the default in settings. On
    // success it guarantees a terminating null, which wcscmp relies on.
    if (RegGetValueW(HKEY_CURRENT_USER, KEY, SCALING, RRF_RT_REG_SZ, nullptr, text, &bytes) == ERROR_SUCCESS) {
        if (std::wcscmp(text, WHOLE) == 0) settings.scaling = PICTURE_WHOLE;
        else if (std::wcscmp(text, FILL) == 0) settings.scaling = PICTURE_FILL;
    }
    return settings;
}

bool write_settings(const ScrSettings& settings) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const wchar_t* text = settings.scaling == PICTURE_WHOLE ? WHOLE : FILL;
    // The registry counts bytes and wants the terminating null included: "fill" is 5 characters of
    // 2 bytes, so 10.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    const bool written = RegSetValueExW(key, SCALING, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) ==
                         ERROR_SUCCESS;
    // The close stands first so that && cannot skip it: the key is released even when the write
    // failed.
    return RegCloseKey(key) == ERROR_SUCCESS && written;
}
