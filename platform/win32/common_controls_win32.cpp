// SPDX-License-Identifier: MIT
#include "platform/win32/common_controls_win32.h"

#include <windows.h>
#include <commctrl.h>

namespace velk::win32 {

// Registers all the listed control classes in one call and returns InitCommonControlsEx's result.
// ICC_BAR_CLASSES is the flag that brings the trackbar class.
bool InitDialogControls()
{
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES;
    return InitCommonControlsEx(&icc) != FALSE;
}

}  // namespace velk::win32
