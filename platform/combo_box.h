// SPDX-License-Identifier: MIT
// The drop-down list (class "COMBOBOX", CBS_DROPDOWNLIST).
#pragma once

#include <QComboBox>
#include <QRect>

#include "platform/win_defs.h"
#include "platform/window_widget.h"

namespace velk {

class CDialog;

// The dropped list keeps the template's height: closed control and list
// together `droppedHeight` pixels, the list scrolling beyond that, whatever
// the style would make of it.
class ComboBox : public QComboBox, public WindowWidget {
public:
    ComboBox(int droppedHeight, QWidget* parent) : QComboBox(parent), droppedHeight_(droppedHeight) {}
    int DroppedHeight() const { return droppedHeight_; }
    void showPopup() override;
    // The CB_* messages.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int droppedHeight_;
};

// From the template: `rect` is the template's rectangle, whose height is that
// of the dropped list; it becomes the closed control's. A choice the user
// makes reaches `dialog` as CBN_SELCHANGE from control `id`.
QWidget* MakeComboBox(CDialog& dialog, int id, QWidget* parent, QRect& rect);

}  // namespace velk
