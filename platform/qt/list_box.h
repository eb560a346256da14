// SPDX-License-Identifier: MIT
// The list box (class "LISTBOX", LBS_NOTIFY): one line per entry, one
// selected at most, a number kept beside each line for the program.
#pragma once

#include <QListWidget>

#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;

class ListBox : public QListWidget, public WindowWidget {
public:
    using QListWidget::QListWidget;
    // The LB_* messages; they change the list without a notification.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A selection the user makes reaches `dialog` as LBN_SELCHANGE from control
// `id`; a double click as LBN_DBLCLK.
QWidget* MakeListBox(CDialog& dialog, int id, QWidget* parent);

}  // namespace velk
