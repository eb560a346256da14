// SPDX-License-Identifier: MIT
// A window's menu of system commands. X11 and Wayland give a program no way
// into the window manager's own window menu, so a dialog whose template has
// WS_SYSMENU carries a small menu of its own, opened by Alt+Space and by a
// right click on the window's background. It starts with Close (SC_CLOSE);
// each entry chosen reaches the dialog as WM_SYSCOMMAND with its id.
#pragma once

#include "platform/win_defs.h"

namespace velk {

class CMenu {
public:
    explicit CMenu(HMENU menu) : m_hMenu(menu) {}
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // MF_STRING: an entry with the text (an & marks its mnemonic);
    // MF_SEPARATOR: a line (id and text unused).
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    // MF_BYCOMMAND with MF_CHECKED or MF_UNCHECKED; returns the previous
    // state, or (UINT)-1 when no entry has the id.
    UINT CheckMenuItem(UINT id, UINT check);

    const HMENU m_hMenu;
};

}  // namespace velk
