// SPDX-License-Identifier: MIT
// The drop-down list (class "COMBOBOX", CBS_DROPDOWNLIST).
#pragma once

#include <QComboBox>
#include <QRect>

#include <cstdint>

#include "platform/win_defs.h"
#include "platform/qt/window_widget.h"

namespace velk {

class CDialog;

// The dropped list keeps the template's height: closed control and list
// together `droppedHeight` pixels, the list scrolling beyond that, whatever
// the style would make of it.
//
// Every entry is shown whole: the closed control grows to the right for an
// entry (with its icon) that does not fit, up to `roomRight` (the next
// control's edge), and the dropped list is as wide as its widest entry, as
// the classic list may be wider than its control.
class ComboBox : public QComboBox, public WindowWidget {
public:
    ComboBox(int droppedHeight, QWidget* parent);
    int DroppedHeight() const { return droppedHeight_; }
    // The x (in the parent) the closed control may grow up to.
    void SetRoomRight(int x);
    // The width the closed control needs to show entry `index` whole.
    int WidthFor(int index) const;
    // The width the dropped list needs to show every entry whole.
    int ListWidth() const;
    void showPopup() override;
    // The CB_* messages.
    LRESULT OnControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Fit(int first, int last);

    int droppedHeight_;
    int roomRight_ = 0;  // 0: no room beyond the template's width
};

// From the template: `rect` is the template's rectangle, whose height is that
// of the dropped list; it becomes the closed control's. A choice the user
// makes reaches `dialog` as CBN_SELCHANGE from control `id`. CBS_DROPDOWN in
// `style`: the control has an edit field too, whose typing reaches `dialog`
// as CBN_EDITCHANGE.
QWidget* MakeComboBox(CDialog& dialog, int id, std::uint32_t style, QWidget* parent, QRect& rect);

}  // namespace velk
