// SPDX-License-Identifier: MIT
// The common controls the window templates use, registered once at start:
// up-downs, trackbars, progress bars and list views exist as window classes
// only after this, and the dialog manager cannot create them before.
#pragma once

namespace velk::win32 {

// False when the system refuses; a dialog holding one of them then fails.
bool InitDialogControls();

}  // namespace velk::win32
