// SPDX-License-Identifier: MIT
// Message boxes: one seam through which every box is shown, so that tests
// can answer them.
#pragma once

#include <string>

#include "platform/win_defs.h"

namespace velk {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    std::string detail;
    UINT type = MB_OK;
};
// Replaces what shows message boxes (tests answer them); returns the previous
// seam. A seam without handler restores the real box.
using MessageBoxHandler = int (*)(const MessageBoxRequest&, void* context);
struct MessageBoxSeam {
    MessageBoxHandler handler = nullptr;
    void* context = nullptr;
};
MessageBoxSeam SetMessageBoxSeam(MessageBoxSeam seam);
int ShowMessageBox(const MessageBoxRequest& request);

// The framework's own message box: captioned with the application's name.
int AfxMessageBox(const char* text, UINT type = MB_OK);

}  // namespace velk
