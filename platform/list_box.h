// SPDX-License-Identifier: MIT
// The list box (class "LISTBOX", LBS_NOTIFY): one line per entry, one
// selected at most, a number kept beside each line for the program.
#pragma once

#include <QListWidget>

#include "platform/win_defs.h"

namespace velk {

class CDialog;

// A selection the user makes reaches `dialog` as LBN_SELCHANGE from control
// `id`; a double click as LBN_DBLCLK.
QWidget* MakeListBox(CDialog& dialog, int id, QWidget* parent);
LRESULT ListBoxMessage(QListWidget& list, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace velk
