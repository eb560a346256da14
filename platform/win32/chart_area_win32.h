// SPDX-License-Identifier: MIT
// The chart area (ControlClass::ChartArea) on Windows: a window class of the
// layer's own, "VelkChartArea" (the name the template writer gives it),
// whose input reaches the dialog's message map under the control's id.
// Included after the layer's headers, as win32_api.h is.
#pragma once

#include "platform/dialog_template.h"
#include "platform/win32/win32_api.h"

namespace velk {

class ChartArea {
public:
    // Registers the window class, once; before the first dialog is built.
    static bool Register();
    static bool Is(::HWND window);
    // Its name for screen readers, from the template: the label whose
    // mnemonic leads to it.
    static void Name(::HWND dialog, const DialogTemplate& t);

private:
    static LRESULT CALLBACK Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace velk
