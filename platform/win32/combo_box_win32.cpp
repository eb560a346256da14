// SPDX-License-Identifier: MIT
#include "platform/win32/combo_box_win32.h"

#include <algorithm>
#include <map>

#include "platform/win32/tooltip_win32.h"

namespace velk::win32 {

namespace {

// One entry's mark and its tooltip. A record with mark None keeps its tooltip text and its place
// in the map, because SetComboMark stores whatever it is given.
struct EntryMark {
    ItemMark mark = ItemMark::None;
    std::wstring toolTip;
};

// A list's marks by entry, and the entry under the mouse in its dropped
// list (whose tooltip shows that entry's text).
struct Marks {
    ::HWND combo = nullptr;
    ::HWND list = nullptr;
    // Keyed by entry index as passed to SetComboMark. Nothing in this file removes a key; all of
    // them go together when DropComboMarks deletes the Marks.
    std::map<int, EntryMark> entries;
    // -1 when no entry is under the mouse. ListProcedure compares each new hit against this, so
    // the tooltip text changes only when the mouse crosses onto another entry.
    int hovered = -1;
};

// The window property on the combo that holds its Marks pointer. MakeMarks sets it, MarksOf reads
// it, and DropComboMarks removes it and frees the Marks.
constexpr const wchar_t* kMarksProperty = L"velk.ComboMarks";
// The id under which ListProcedure is installed on the dropped list and removed from it.
constexpr UINT_PTR kListSubclass = 0x76656C6B;  // "velk"
// The dot's box, as the Linux selector's 12-pixel icon, and the gap after it.
constexpr int kMarkBox = 12;
// Pixels between the dot's box and the text. DrawComboEntry and WidenList both add kMarkBox plus
// this, so the measured width matches the drawn layout.
constexpr int kMarkGap = 4;

// Null until MakeMarks has run for this combo.
Marks* MarksOf(::HWND combo) { return static_cast<Marks*>(GetPropW(combo, kMarksProperty)); }

// True only for the combos that ComboBoxStyle turned owner-drawn. Every other combo is left to the
// system's drawing and ignores marks.
bool IsOwnerDrawnList(::HWND w)
{
    const auto style = static_cast<std::uint32_t>(GetWindowLongW(w, GWL_STYLE));
    // The low two style bits hold the combo kind as a number, not as separate flags, so the whole
    // masked value is compared.
    return (style & CBS_OWNERDRAWFIXED) != 0 && (style & 0x3) == CBS_DROPDOWNLIST;
}

// The colours of the Linux selector's dots, and their rims (the colour
// darkened to 1/1.4, as Qt's darker(140)).
COLORREF Fill(ItemMark mark) { return mark == ItemMark::Warning ? RGB(0xF0, 0x80, 0x00) : RGB(0x20, 0xA0, 0x20); }
// Every mark other than Warning gets the green colours; None never reaches DrawDot.
COLORREF Rim(ItemMark mark) { return mark == ItemMark::Warning ? RGB(0xAB, 0x5B, 0x00) : RGB(0x17, 0x72, 0x17); }

// The pen and brush are made afresh on each call. The DC's previous objects are put back before
// these are deleted, because an object still selected into a DC must not be deleted.
void DrawDot(HDC dc, int left, int top, ItemMark mark)
{
    const ::HPEN pen = CreatePen(PS_SOLID, 1, Rim(mark));
    const ::HBRUSH brush = CreateSolidBrush(Fill(mark));
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    Ellipse(dc, left + 1, top + 1, left + 11, top + 11);  // 9 pixels across within the 12 of the box
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// The dropped list tells which entry the mouse is on; the tooltip follows it.
LRESULT CALLBACK ListProcedure(::HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                               DWORD_PTR data)
{
    // The Marks pointer that MakeMarks gave to SetWindowSubclass.
    auto* marks = reinterpret_cast<Marks*>(data);
    if (message == WM_MOUSEMOVE && marks != nullptr) {
        const auto found = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
        // LB_ITEMFROMPOINT sets the high word when the point is outside the list's client area.
        // For example, 0x00010003 becomes -1, while 3 stays entry 3.
        const int index = HIWORD(found) == 0 ? static_cast<int>(LOWORD(found)) : -1;
        if (index != marks->hovered) {
            marks->hovered = index;
            const auto it = marks->entries.find(index);
            // An entry with no record gets an empty tooltip. The tooltip belongs to the combo's
            // parent window.
            SetToolTipText(GetParent(marks->combo), list, it != marks->entries.end() ? it->second.toolTip : L"");
        }
    } else if (message == WM_NCDESTROY) {
        // The list takes its own subclass off as it is destroyed. DropComboMarks therefore only
        // removes it while the list still exists.
        RemoveWindowSubclass(list, &ListProcedure, kListSubclass);
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

// The dropped list wide enough for its widest entry after a mark: the
// marks take room that the template's width did not allow for.
void WidenList(::HWND combo)
{
    // Called only from MakeMarks, so entries added after the first mark are not measured. The
    // entries are measured in the combo's own font.
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    const HDC dc = GetDC(combo);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (WPARAM i = 0; i < static_cast<WPARAM>(count); ++i) {
        const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length <= 0) continue;
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(length), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(combo, dc);
    // The 2 matches DrawComboEntry's left margin, and the scroll bar's width is added as well. For
    // example, a widest text of 100 with a 17-pixel scroll bar gives 2+12+4+100+6+17 = 141.
    const int width = 2 + kMarkBox + kMarkGap + widest + 6 + GetSystemMetrics(SM_CXVSCROLL);
    // The dropped width only ever grows, so a template width larger than this is kept.
    if (width > SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0)) SendMessageW(combo, CB_SETDROPPEDWIDTH, width, 0);
}

Marks* MakeMarks(::HWND combo)
{
    // An existing record is returned at once, so the subclass and the property are installed once
    // per combo.
    if (Marks* kept = MarksOf(combo)) return kept;
    auto* marks = new Marks;
    marks->combo = combo;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // If the list handle cannot be found, marks are still drawn, but no entry gets a hover
    // tooltip.
    if (GetComboBoxInfo(combo, &info)) marks->list = info.hwndList;
    if (marks->list != nullptr)
        SetWindowSubclass(marks->list, &ListProcedure, kListSubclass, reinterpret_cast<DWORD_PTR>(marks));
    SetPropW(combo, kMarksProperty, marks);
    WidenList(combo);
    return marks;
}

}  // namespace

std::uint32_t ComboBoxStyle(std::uint32_t style)
{
    // Simple and drop-down combos come back unchanged. CBS_HASSTRINGS keeps the texts in the list
    // so that CB_GETLBTEXT can read them back for drawing and measuring.
    if ((style & 0x3) != CBS_DROPDOWNLIST) return style;
    return style | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
}

bool MeasureComboEntry(::HWND dialog, MEASUREITEMSTRUCT& item)
{
    // False lets the caller treat a message for another kind of control as it would otherwise.
    if (item.CtlType != ODT_COMBOBOX) return false;
    // Asked while the dialog makes the list: the dialog's font is set by then.
    const HDC dc = CreateCompatibleDC(nullptr);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // Without a dialog font, the DC's default font gives the metrics.
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metric{};
    GetTextMetricsW(dc, &metric);
    if (previous != nullptr) SelectObject(dc, previous);
    DeleteDC(dc);
    // The height is at least the dot's box plus 2. For example, tmHeight 13 gives max(15, 14) =
    // 15, and tmHeight 10 gives max(12, 14) = 14.
    item.itemHeight = static_cast<UINT>(std::max<int>(metric.tmHeight + 2, kMarkBox + 2));
    return true;
}

bool DrawComboEntry(const DRAWITEMSTRUCT& item)
{
    if (item.CtlType != ODT_COMBOBOX || !IsOwnerDrawnList(item.hwndItem)) return false;
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    // A selected entry in a disabled combo keeps the window background.
    const int background = selected && !disabled ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    FillRect(dc, &item.rcItem, GetSysColorBrush(background));
    // itemID is -1 when there is no entry to draw; then only the background and the focus
    // rectangle are painted.
    if (item.itemID != static_cast<UINT>(-1)) {
        const auto index = static_cast<int>(item.itemID);
        const auto length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
        // One extra slot for the terminator CB_GETLBTEXT writes. The resize below drops it, so
        // text.size() is the text's length; an error length (≤ 0) leaves the text empty.
        std::wstring text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
        if (length > 0) SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        RECT box = item.rcItem;
        box.left += 2;
        // A list with marks keeps room for them on every entry, so that the
        // texts line up.
        if (const Marks* marks = MarksOf(item.hwndItem)) {
            const auto it = marks->entries.find(index);
            if (it != marks->entries.end() && it->second.mark != ItemMark::None)
                DrawDot(dc, box.left, (box.top + box.bottom - kMarkBox) / 2, it->second.mark);
            // The text moves past the box even for entries without a dot.
            box.left += kMarkBox + kMarkGap;
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The focus rectangle covers the whole item and is left out when the system asks for no focus
    // cues.
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) DrawFocusRect(dc, &item.rcItem);
    return true;
}

void SetComboMark(::HWND combo, int index, ItemMark mark, const std::wstring& toolTip)
{
    if (combo == nullptr || !IsOwnerDrawnList(combo)) return;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // The index must name an existing entry at the moment of the call.
    if (index < 0 || index >= count) return;
    Marks* marks = MakeMarks(combo);
    // operator[] makes a None record for a new index, so a first mark of None counts as unchanged
    // and repaints nothing.
    EntryMark& entry = marks->entries[index];
    const bool changed = entry.mark != mark;
    entry.mark = mark;
    entry.toolTip = toolTip;
    // A new tooltip takes effect at once for the hovered entry, even when the mark itself is the
    // same.
    if (index == marks->hovered && marks->list != nullptr) SetToolTipText(GetParent(combo), marks->list, toolTip);
    // The tooltip text is not drawn in the list, so only a change of mark needs a repaint.
    if (!changed) return;
    // The entry as shown: in the dropped list, and in the field when chosen.
    if (marks->list != nullptr && IsWindowVisible(marks->list)) {
        RECT r{};
        if (SendMessageW(marks->list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
            ::InvalidateRect(marks->list, &r, TRUE);
    }
    // The closed field draws the selected entry, so it is repainted too.
    if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == index) ::InvalidateRect(combo, nullptr, TRUE);
}

void DropComboMarks(::HWND combo)
{
    // RemovePropW hands back the pointer and clears the property in one step, so a second call
    // finds nothing and returns.
    auto* marks = static_cast<Marks*>(RemovePropW(combo, kMarksProperty));
    if (marks == nullptr) return;
    // If the list is already gone, its WM_NCDESTROY has taken the subclass off.
    if (marks->list != nullptr && IsWindow(marks->list)) RemoveWindowSubclass(marks->list, &ListProcedure, kListSubclass);
    delete marks;
}

}  // namespace velk::win32
