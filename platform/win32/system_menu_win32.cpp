// SPDX-License-Identifier: MIT
// The window menu is the system's own: it has Close and the system's entries
// already, and the program's entries reach the dialog as WM_SYSCOMMAND.
#include "platform/system_menu.h"
#include "platform/win32/japanese_font_win32.h"
#include "platform/win32/system_menu_win32.h"
#include "platform/win32/win32_api.h"

#include <algorithm>
#include <cwctype>
#include <deque>
#include <mutex>

namespace velk {

namespace {

// The texts of the owner-drawn entries, for the program's life: an entry's
// item data points at its text (a menu entry is added once per window).
std::mutex ownerDrawnLock;
// A deque, so that appending never moves an existing text. The item data given to the system keeps
// pointing at the same string.
std::deque<std::wstring> ownerDrawnTexts;

// MenuFontDraws reads these metrics anew for each entry, but EntryFont reads them only once.
NONCLIENTMETRICSW MenuMetrics()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics;
}

// The menu font's size and weight with a face that has the Japanese glyphs.
::HFONT EntryFont()
{
    // The font is made once and kept for the program's life, so its size and weight follow the
    // menu font as it was when first used. A menu font of height 0 gets -12, which is a 12-pixel
    // character height.
    static const ::HFONT font = [] {
        LOGFONTW logFont = MenuMetrics().lfMenuFont;
        if (logFont.lfHeight == 0) logFont.lfHeight = -12;
        lstrcpynW(logFont.lfFaceName, win32::JapaneseFace(win32::kTemplateFace).c_str(), LF_FACESIZE);
        // DEFAULT_CHARSET lets the face name, not a character set, pick the font.
        logFont.lfCharSet = DEFAULT_CHARSET;
        return CreateFontIndirectW(&logFont);
    }();
    return font;
}

// A temporary font made from the user's menu settings is asked whether it has every glyph of the
// text, then deleted.
bool MenuFontDraws(const std::wstring& text)
{
    const LOGFONTW logFont = MenuMetrics().lfMenuFont;
    const ::HFONT font = CreateFontIndirectW(&logFont);
    const bool draws = win32::HasGlyphs(font, text);
    if (font != nullptr) DeleteObject(font);
    return draws;
}

// Item data is matched against the kept texts' addresses, not followed as a pointer. Data that is
// not one of ours gives nullptr, and the message is left to others.
const std::wstring* OwnerDrawnText(ULONG_PTR data)
{
    const std::lock_guard<std::mutex> hold(ownerDrawnLock);
    for (const std::wstring& text : ownerDrawnTexts)
        if (reinterpret_cast<ULONG_PTR>(&text) == data) return &text;
    return nullptr;
}

// The answer is the character after the first single '&', upper-cased, and '&&' is a literal
// ampersand that is passed over. For "&&Save &As" the answer is 'A'. A text with no '&', or one
// that ends in '&', gives 0.
wchar_t Mnemonic(const std::wstring& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] != L'&') return static_cast<wchar_t>(std::towupper(text[i + 1]));
        ++i;
    }
    return 0;
}

// The room left of an entry's text, where a check mark goes, as the
// system's own entries have it.
int CheckColumn() { return GetSystemMetrics(SM_CXMENUCHECK) + 4; }

}  // namespace

// Only MF_SEPARATOR, and MF_STRING with a text, are taken; anything else answers FALSE. A text the
// menu font can draw becomes a plain system entry. Any other text becomes owner-drawn, with its
// kept text's address as the item data.
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text)
{
    const ::HMENU menu = win32::NativeMenu(m_hMenu);
    if (menu == nullptr) return FALSE;
    if (flags == MF_SEPARATOR) return AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) ? TRUE : FALSE;
    if (flags != MF_STRING || text == nullptr) return FALSE;
    const std::wstring wide = win32::Wide(text);
    if (MenuFontDraws(wide)) return AppendMenuW(menu, MF_STRING, id, wide.c_str()) ? TRUE : FALSE;
    const std::wstring* kept = nullptr;
    {
        const std::lock_guard<std::mutex> hold(ownerDrawnLock);
        // The lock covers only the append. The pointer stays valid afterwards because deque
        // elements do not move when the deque grows.
        kept = &ownerDrawnTexts.emplace_back(wide);
    }
    // The text as well, for whoever reads the menu (GetMenuString).
    std::wstring copy = wide;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
    item.fType = MFT_OWNERDRAW;
    item.wID = static_cast<UINT>(id);
    item.dwItemData = reinterpret_cast<ULONG_PTR>(kept);
    item.dwTypeData = copy.data();
    // Inserting at the position GetMenuItemCount gives puts the entry at the end, as AppendMenu
    // would.
    return InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item) ? TRUE : FALSE;
}

// Only the MF_CHECKED bit of check is passed on, and always by command. The answer is the previous
// checked bit, or -1 when the menu has no such item.
UINT CMenu::CheckMenuItem(UINT id, UINT check)
{
    const ::HMENU menu = win32::NativeMenu(m_hMenu);
    if (menu == nullptr) return static_cast<UINT>(-1);
    const DWORD previous = ::CheckMenuItem(menu, id, MF_BYCOMMAND | (check & MF_CHECKED));
    return previous == static_cast<DWORD>(-1) ? static_cast<UINT>(-1) : static_cast<UINT>(previous & MF_CHECKED);
}

namespace win32 {

// The width is the check column, the text's width in EntryFont and two average characters. For
// example, a check column of 19, a 60-pixel text and an average width of 7 give 93. The height is
// the font's line plus 4, but never less than a check mark. A memory DC stands in for the screen
// while measuring.
bool MeasureMenuEntry(MEASUREITEMSTRUCT& item)
{
    if (item.CtlType != ODT_MENU) return false;
    const std::wstring* text = OwnerDrawnText(item.itemData);
    if (text == nullptr) return false;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, EntryFont());
    RECT box{};
    DrawTextW(dc, text->c_str(), -1, &box, DT_SINGLELINE | DT_CALCRECT);
    TEXTMETRICW metric{};
    GetTextMetricsW(dc, &metric);
    SelectObject(dc, previous);
    DeleteDC(dc);
    item.itemWidth = static_cast<UINT>(CheckColumn() + (box.right - box.left) + metric.tmAveCharWidth * 2);
    item.itemHeight = static_cast<UINT>(
        std::max<int>(metric.tmHeight + metric.tmExternalLeading + 4, GetSystemMetrics(SM_CYMENUCHECK)));
    return true;
}

// Only the background, the tick and the text are painted. SaveDC and RestoreDC hand the DC back
// with its pen, font, mode and colour as they were.
bool DrawMenuEntry(const DRAWITEMSTRUCT& item)
{
    if (item.CtlType != ODT_MENU) return false;
    const std::wstring* text = OwnerDrawnText(item.itemData);
    if (text == nullptr) return false;
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool grayed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    // Grayed wins over selected, so a disabled entry under the highlight still draws in gray text.
    const COLORREF ink = GetSysColor(grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    const int saved = SaveDC(dc);
    if (item.itemState & ODS_CHECKED) {
        // A tick in the check column, two pixels thick.
        const ::HPEN pen = CreatePen(PS_SOLID, 2, ink);
        const HGDIOBJ previous = SelectObject(dc, pen);
        const int size = GetSystemMetrics(SM_CXMENUCHECK) - 6;
        const int left = item.rcItem.left + 4;
        const int middle = (item.rcItem.top + item.rcItem.bottom) / 2;
        // The tick goes from the left middle down a third of its size, then up and to the right.
        // With a size of 9, the points are (left, m), (left + 3, m + 3) and (left + 9, m - 4).
        const POINT tick[] = {{left, middle}, {left + size / 3, middle + size / 3}, {left + size, middle - size / 2}};
        Polyline(dc, tick, 3);
        SelectObject(dc, previous);
        DeleteObject(pen);
    }
    SelectObject(dc, EntryFont());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT box = item.rcItem;
    box.left += CheckColumn();
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    // With ODS_NOACCEL the underlines stay hidden until the user shows them with Alt, as on the
    // system's own entries.
    if (item.itemState & ODS_NOACCEL) format |= DT_HIDEPREFIX;
    DrawTextW(dc, text->c_str(), -1, &box, format);
    RestoreDC(dc, saved);
    return true;
}

// Only enabled owner-drawn entries of ours are matched, and the system handles the mnemonics of
// its own entries. Both sides are upper-cased, so 'a' finds '&A'. The first match wins, with its
// position in the low word.
LRESULT MenuCharacter(::HMENU menu, wchar_t key)
{
    const wchar_t wanted = static_cast<wchar_t>(std::towupper(key));
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) || (info.fType & MFT_OWNERDRAW) == 0) continue;
        if (info.fState & MFS_DISABLED) continue;
        const std::wstring* text = OwnerDrawnText(info.dwItemData);
        if (text != nullptr && Mnemonic(*text) == wanted) return MAKELRESULT(i, MNC_EXECUTE);
    }
    return 0;
}

}  // namespace win32

}  // namespace velk
