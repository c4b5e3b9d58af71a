// SPDX-License-Identifier: Zlib
#include "settings_dialog.h"

#include "message.h"
#include "resources.h"
#include "settings.h"

#include <windows.h>

namespace {

// Runs a modal dialog that puts the stored scaling choice into radio buttons and, on OK, writes
// the selected one back. The dialog procedure passes its outcome to EndDialog; DialogBoxParamW
// returns that code, and run_settings_dialog turns it into a message and an exit status.
INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // Any stored value but PICTURE_WHOLE selects IDC_FILL.
        CheckRadioButton(dialog, IDC_FILL, IDC_WHOLE, read_settings().scaling == PICTURE_WHOLE ? IDC_WHOLE : IDC_FILL);
        return TRUE;  // the focus on the first control
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            ScrSettings settings;
            settings.scaling = IsDlgButtonChecked(dialog, IDC_WHOLE) == BST_CHECKED ? PICTURE_WHOLE : PICTURE_FILL;
            // The dialog closes even if the write fails; IDABORT carries that failure to the
            // caller.
            EndDialog(dialog, write_settings(settings) ? IDOK : IDABORT);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default: break;
        }
        break;
    default: break;
    }
    return FALSE;
}

}  // namespace

int run_settings_dialog(const char* program, std::uintptr_t owner) {
    HWND owner_window = reinterpret_cast<HWND>(owner);
    if (owner_window && !IsWindow(owner_window)) owner_window = nullptr;  // gone: the dialog stands alone
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS), owner_window,
                                           dialog_procedure, 0);
    // DialogBoxParamW itself gives these on failure; the procedure ends only with IDOK, IDABORT or
    // IDCANCEL, all nonzero and positive.
    if (result == -1 || result == 0) {
        tell_user(program, "cannot show the settings dialog");
        return 1;
    }
    if (result == IDABORT) {
        tell_user(program, "cannot write the settings to HKEY_CURRENT_USER\\Software\\lumidrift");
        return 1;
    }
    // Cancelling counts as success, like a saved OK.
    return 0;
}
