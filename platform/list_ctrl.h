// SPDX-License-Identifier: MIT
// The report list (template class ControlClass::ListView): rows of texts
// under column headings, addressed as CListCtrl once DDX_Control has attached
// it. Report view only; rows are selected whole.
//
// What it tells its dialog, through WM_NOTIFY from its control id:
//   LVN_ITEMCHANGED  the header is the first member of an NMLISTVIEW.
//                    uChanged LVIF_STATE: a row's states changed, whether the
//                    mouse, a key or the program (SetItemState) changed them,
//                    the rows that lose a state first; a row deleted with a
//                    state is told losing it before it goes. Rows put in and
//                    DeleteAllItems tell nothing.
//                    uChanged LVIF_TEXT: a new text in the first column.
//                    A handler of the selection looks at uChanged.
//   NM_DBLCLK        a double click with the left button; the header is the
//                    first member of an NMITEMACTIVATE, iItem -1 below the
//                    rows (where the first click took the selection away).
#pragma once

#include <string>

#include "platform/cwnd.h"
#include "platform/rect.h"
#include "platform/win_defs.h"

namespace velk {

// LVN_ITEMCHANGED's notification, as far as the program reads it.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
};

// NM_DBLCLK's notification from a report list, as far as the program reads it.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
};

class CListCtrl : public CWnd {
public:
    // Width in pixels; -1 fits the heading. The first column is always
    // left-aligned, as on the platform. Returns the column's index (a column
    // past the end is appended), -1 on failure.
    int InsertColumn(int col, const char* heading, int format = LVCFMT_LEFT, int width = -1);
    // Pixels, or LVSCW_AUTOSIZE (fits the texts), LVSCW_AUTOSIZE_USEHEADER
    // (fits texts and heading; the last column then fills the rest).
    BOOL SetColumnWidth(int col, int width);
    int GetColumnWidth(int col) const;
    // Beyond the classic set: how many columns, and a column's heading ("" for
    // none).
    int GetColumnCount() const;
    std::string GetColumnHeading(int col) const;

    // The new row's index (a row past the end is appended), -1 on failure.
    int InsertItem(int row, const char* text);
    BOOL SetItemText(int row, int sub, const char* text);
    // "" for a row or column that does not exist.
    std::string GetItemText(int row, int sub) const;
    BOOL DeleteItem(int row);
    BOOL DeleteAllItems();
    int GetItemCount() const;

    // The first row after `start` (-1: from the first) that has every state
    // of `flags` (LVNI_SELECTED, LVNI_FOCUSED); -1 when none does.
    int GetNextItem(int start, int flags) const;
    // Sets the states of `mask` (LVIS_SELECTED, LVIS_FOCUSED) to those in
    // `state`; row -1: every row. With LVS_SINGLESEL a row selected takes
    // the selection from any other.
    BOOL SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    BOOL EnsureVisible(int row, BOOL partialOK);

    // LVS_EX_FULLROWSELECT, LVS_EX_GRIDLINES; returns the styles before.
    // On Qt every row is selected whole whether or not LVS_EX_FULLROWSELECT is set.
    std::uint32_t SetExtendedStyle(std::uint32_t styles);
    std::uint32_t GetExtendedStyle() const;

    // Where row `row` is drawn, in the control's client coordinates: the
    // whole row across every column (LVIR_BOUNDS, the only code taken).
    // FALSE for a row that does not exist.
    BOOL GetItemRect(int row, CRect* rect, UINT code = LVIR_BOUNDS) const;
};

}  // namespace velk
