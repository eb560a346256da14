// SPDX-License-Identifier: MIT
// The tooltips of a dialog's controls: one tooltip control per dialog, made
// when a control first asks for a tooltip, with a tool for each control (and
// for a drop-down list's list). Its font is the dialog's, so that the texts
// have the Japanese glyphs wherever the dialog's have (the system's tooltip
// font is the user's setting and may lack them).
#pragma once

#include <string>

#include "platform/win32/win32_api.h"

namespace velk::win32 {

// The text shown while the mouse rests on `tool`, a window of the dialog
// `dialog`'s (a control, or a drop-down list's list); "" takes the tooltip
// away. Lines are broken at '\n'.
void SetToolTipText(::HWND dialog, ::HWND tool, const std::wstring& text);

// Forgets the dialog's tooltip control as the dialog goes (the control goes
// with its owner).
void DropToolTip(::HWND dialog);

}  // namespace velk::win32
