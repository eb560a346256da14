// SPDX-License-Identifier: MIT
// CListCtrl on the system's list view: its LVM_* messages, with the texts
// in UTF-8 here and UTF-16 to the system.
#include "platform/list_ctrl.h"
#include "platform/win32/win32_api.h"

#include <string>

namespace velk {

namespace {

// Every method below reaches the list view through this one call: the layer's handle is the
// system's window handle under another name, and the message's answer comes back unconverted.
LRESULT Send(const CWnd& list, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageW(win32::Native(list.m_hWnd), message, wParam, lParam);
}

// A heading's width as the header draws it: the text and a margin of three
// edges on either side.
int HeadingWidth(const CWnd& list, const std::wstring& heading)
{
    // LVM_GETSTRINGWIDTH measures in the list's own font. With an edge of 2 pixels, say, a heading
    // 50 pixels wide gets 50 + 6 × 2 = 62.
    const auto text = static_cast<int>(Send(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(heading.c_str())));
    return text + 6 * GetSystemMetrics(SM_CXEDGE);
}

}  // namespace

// A negative width asks for the heading's own width. The heading goes to the system in UTF-16 and
// the column takes its own copy, so the local string need only last through the send. The answer
// is the new column's index, or -1 when there is no window, the index is negative or the insert
// fails.
int CListCtrl::InsertColumn(int col, const char* heading, int format, int width)
{
    if (m_hWnd == nullptr || col < 0) return -1;
    std::wstring text = win32::Wide(heading != nullptr ? heading : "");
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.fmt = format;
    column.pszText = text.data();
    column.cx = width >= 0 ? width : HeadingWidth(*this, text);
    return static_cast<int>(Send(*this, LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column)));
}

// The index is checked against the header's item count first, so a column past the end answers
// FALSE without asking the system. The width goes in the low word of lParam, and the high word is
// zero.
BOOL CListCtrl::SetColumnWidth(int col, int width)
{
    if (m_hWnd == nullptr || col < 0 || col >= GetColumnCount()) return FALSE;
    return Send(*this, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(width, 0)) != 0 ? TRUE : FALSE;
}

// No index check here: the system's answer is passed on as it is.
int CListCtrl::GetColumnWidth(int col) const
{
    if (m_hWnd == nullptr) return 0;
    return static_cast<int>(Send(*this, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col)));
}

// The list view is not asked for a count of columns. Its header control is asked for its item
// count instead, and a list without a header answers 0.
int CListCtrl::GetColumnCount() const
{
    if (m_hWnd == nullptr) return 0;
    const auto header = reinterpret_cast<::HWND>(Send(*this, LVM_GETHEADER));
    return header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// An out-of-range column gives "" without asking the system.
std::string CListCtrl::GetColumnHeading(int col) const
{
    if (m_hWnd == nullptr || col < 0 || col >= GetColumnCount()) return {};
    // The system says how much it copied, not how long the heading is:
    // a buffer left full asks again with a larger one.
    for (std::size_t size = 64;; size *= 4) {
        std::wstring text(size, L'\0');
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text.data();
        column.cchTextMax = static_cast<int>(size);
        if (Send(*this, LVM_GETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&column)) == 0) return {};
        // LVM_GETCOLUMN answers only success or failure, so lstrlenW finds where the copied text
        // ends.
        text.resize(static_cast<std::size_t>(lstrlenW(column.pszText)));
        // Room to spare means the whole heading fit. The sizes go 64, 256, 1024, 4096, 16384 and
        // 65536, and the loop stops at 65536 whatever was copied. A 64-slot buffer holding 63
        // characters and the terminator counts as full and is asked again at 256.
        if (text.size() + 1 < size || size >= 65536) return win32::Utf8(text);
    }
}

// `row` is where the item is asked to go. The answer is the index the system gave it, or -1.
int CListCtrl::InsertItem(int row, const char* text)
{
    if (m_hWnd == nullptr || row < 0) return -1;
    std::wstring wide = win32::Wide(text != nullptr ? text : "");
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = wide.data();
    return static_cast<int>(Send(*this, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Both indices are checked against the current counts first, so a row or column that does not
// exist answers FALSE. No mask is set: LVM_SETITEMTEXT reads only the subitem and the text.
BOOL CListCtrl::SetItemText(int row, int sub, const char* text)
{
    if (m_hWnd == nullptr || row < 0 || row >= GetItemCount() || sub < 0 || sub >= GetColumnCount()) return FALSE;
    std::wstring wide = win32::Wide(text != nullptr ? text : "");
    LVITEMW item{};
    item.iSubItem = sub;
    item.pszText = wide.data();
    return Send(*this, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0 ? TRUE
                                                                                                       : FALSE;
}

std::string CListCtrl::GetItemText(int row, int sub) const
{
    if (m_hWnd == nullptr || row < 0 || row >= GetItemCount() || sub < 0 || sub >= GetColumnCount()) return {};
    // LVM_GETITEMTEXT answers the characters copied: one short of the
    // buffer means the text may go on.
    for (std::size_t size = 64;; size *= 4) {
        std::wstring text(size, L'\0');
        LVITEMW item{};
        item.iSubItem = sub;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(size);
        const auto copied = static_cast<std::size_t>(
            Send(*this, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        // With 64 slots, 63 copied fills the buffer (63 characters and the terminator), so the
        // loop asks again with 256. Growth stops at 1 << 20 slots.
        if (copied + 1 < size || size >= (1u << 20)) {
            text.resize(copied);
            return win32::Utf8(text);
        }
    }
}

// Unlike the other row methods, the row is not checked here: the system's own answer decides.
BOOL CListCtrl::DeleteItem(int row)
{
    if (m_hWnd == nullptr) return FALSE;
    return Send(*this, LVM_DELETEITEM, static_cast<WPARAM>(row)) != 0 ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteAllItems()
{
    if (m_hWnd == nullptr) return FALSE;
    return Send(*this, LVM_DELETEALLITEMS) != 0 ? TRUE : FALSE;
}

int CListCtrl::GetItemCount() const { return m_hWnd != nullptr ? static_cast<int>(Send(*this, LVM_GETITEMCOUNT)) : 0; }

// A start of -1 searches from the first item. The flags, such as LVNI_SELECTED, go in the low word
// of lParam, and the answer is -1 when no item matches.
int CListCtrl::GetNextItem(int start, int flags) const
{
    if (m_hWnd == nullptr) return -1;
    return static_cast<int>(Send(*this, LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
}

// A row of -1 is let through, and LVM_SETITEMSTATE then sets the state on every item. Only the
// bits in mask are changed.
BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    if (m_hWnd == nullptr || row < -1 || row >= GetItemCount()) return FALSE;
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    return Send(*this, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0 ? TRUE
                                                                                                       : FALSE;
}

// The answer is the item's state bits limited to mask.
UINT CListCtrl::GetItemState(int row, UINT mask) const
{
    if (m_hWnd == nullptr) return 0;
    return static_cast<UINT>(Send(*this, LVM_GETITEMSTATE, static_cast<WPARAM>(row), static_cast<LPARAM>(mask)));
}

// With partialOK TRUE, an item that is partly shown counts as visible, so the list scrolls only
// when the item is wholly hidden.
BOOL CListCtrl::EnsureVisible(int row, BOOL partialOK)
{
    if (m_hWnd == nullptr || row < 0 || row >= GetItemCount()) return FALSE;
    return Send(*this, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), partialOK) != 0 ? TRUE : FALSE;
}

// The answer is the extended styles that were in force before the call.
std::uint32_t CListCtrl::SetExtendedStyle(std::uint32_t styles)
{
    if (m_hWnd == nullptr) return 0;
    // A mask of 0: every style takes the value given.
    return static_cast<std::uint32_t>(Send(*this, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}

std::uint32_t CListCtrl::GetExtendedStyle() const
{
    return m_hWnd != nullptr ? static_cast<std::uint32_t>(Send(*this, LVM_GETEXTENDEDLISTVIEWSTYLE)) : 0;
}

// Only LVIR_BOUNDS is accepted. The kind of rectangle goes to the system in the rectangle's left
// field, and the answer overwrites the whole rectangle.
BOOL CListCtrl::GetItemRect(int row, CRect* rect, UINT code) const
{
    if (m_hWnd == nullptr || rect == nullptr || code != LVIR_BOUNDS || row < 0 || row >= GetItemCount()) return FALSE;
    RECT r{};
    r.left = static_cast<LONG>(code);
    if (Send(*this, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) == 0) return FALSE;
    *rect = {r.left, r.top, r.right, r.bottom};
    return TRUE;
}

}  // namespace velk
