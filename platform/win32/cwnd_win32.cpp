// SPDX-License-Identifier: MIT
// Windows and controls on USER32: the control messages are the system's own,
// so they pass through; only those that carry text change its encoding.
#include "platform/cwnd.h"
#include "platform/dialog.h"
#include "platform/win32/canvas_win32.h"
#include "platform/win32/combo_box_win32.h"
#include "platform/win32/gdi_bitmap_win32.h"
#include "platform/win32/tooltip_win32.h"
#include "platform/win32/win32_api.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstring>

namespace velk {

using win32::Native;

int CWnd::GetDlgCtrlID() const { return m_hWnd != nullptr ? ::GetDlgCtrlID(Native(m_hWnd)) : 0; }

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_hWnd == nullptr) return FALSE;
    return ::EnableWindow(Native(m_hWnd), enable) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd != nullptr && ::IsWindowEnabled(Native(m_hWnd)) ? TRUE : FALSE; }

BOOL CWnd::IsWindowVisible() const { return m_hWnd != nullptr && ::IsWindowVisible(Native(m_hWnd)) ? TRUE : FALSE; }

namespace {

// A single-line static (a received line, say) keeps the exact bytes it was
// given as its window text, as on every system, but shows them without
// control characters: the system's static draws a line's CR as a box.
constexpr const wchar_t* kKeptTextProperty = L"velk.WindowText";

bool IsSingleLineStatic(::HWND w, const wchar_t* cls)
{
    const auto style = static_cast<std::uint32_t>(GetWindowLongW(w, GWL_STYLE));
    const std::uint32_t type = style & SS_TYPEMASK;
    return lstrcmpiW(cls, WC_STATICW) == 0 && (style & SS_CENTERIMAGE) != 0 &&
           (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP);
}

bool IsControlCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

}  // namespace

void win32::DropKeptText(::HWND w)
{
    delete static_cast<std::string*>(RemovePropW(w, kKeptTextProperty));
    RemovePropW(w, kTextColourProperty);  // no property may outlive its window
    DropComboMarks(w);
}

void CWnd::SetWindowText(const char* text)
{
    if (m_hWnd == nullptr) return;
    // A drop-down list has no text of its own: its text is its selected entry.
    const ::HWND w = Native(m_hWnd);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (lstrcmpiW(cls, WC_COMBOBOXW) == 0 &&
        (static_cast<std::uint32_t>(GetWindowLongW(w, GWL_STYLE)) & CBS_TYPEMASK) == CBS_DROPDOWNLIST)
        return;
    std::string shown = text != nullptr ? text : "";
    win32::DropKeptText(w);
    if (IsSingleLineStatic(w, cls) && std::any_of(shown.begin(), shown.end(), IsControlCharacter)) {
        SetPropW(w, kKeptTextProperty, new std::string(shown));
        std::erase_if(shown, IsControlCharacter);
    }
    SetWindowTextW(w, win32::Wide(shown).c_str());
}

std::string CWnd::GetWindowText() const
{
    if (m_hWnd == nullptr) return {};
    if (const auto* kept = static_cast<const std::string*>(GetPropW(Native(m_hWnd), kKeptTextProperty))) return *kept;
    return win32::Utf8(win32::TextOf(Native(m_hWnd)));
}

namespace {

// The messages whose lParam is a text: UTF-8 here, UTF-16 to the system.
bool TakesText(UINT message)
{
    return message == CB_ADDSTRING || message == CB_FINDSTRINGEXACT || message == LB_ADDSTRING;
}

std::wstring ListText(::HWND w, WPARAM index)
{
    const LRESULT n = SendMessageW(w, LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return {};
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    s.resize(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessageW(w, LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data())))));
    return s;
}

}  // namespace

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr) return 0;
    const ::HWND w = Native(m_hWnd);
    if (TakesText(message)) {
        const std::wstring text = win32::Wide(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
        return SendMessageW(w, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // The list's texts are counted and copied in UTF-8 bytes.
    if (message == LB_GETTEXTLEN) {
        if (SendMessageW(w, LB_GETTEXTLEN, wParam, 0) == LB_ERR) return LB_ERR;
        return static_cast<LRESULT>(win32::Utf8(ListText(w, wParam)).size());
    }
    if (message == LB_GETTEXT) {
        if (SendMessageW(w, LB_GETTEXTLEN, wParam, 0) == LB_ERR || lParam == 0) return LB_ERR;
        const std::string text = win32::Utf8(ListText(w, wParam));
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    return SendMessageW(w, message, wParam, lParam);
}

void CWnd::GetWindowRect(CRect* rect) const
{
    RECT r{};
    if (m_hWnd == nullptr || rect == nullptr || !::GetWindowRect(Native(m_hWnd), &r)) return;
    *rect = {r.left, r.top, r.right, r.bottom};
}

void CWnd::ScreenToClient(CRect* rect) const
{
    if (m_hWnd == nullptr || rect == nullptr) return;
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    MapWindowPoints(nullptr, Native(m_hWnd), corners, 2);
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::GetClientRect(CRect* rect) const
{
    RECT r{};
    if (m_hWnd == nullptr || rect == nullptr || !::GetClientRect(Native(m_hWnd), &r)) return;
    *rect = {r.left, r.top, r.right, r.bottom};
}

BOOL CWnd::ShowWindow(int cmdShow)
{
    if (m_hWnd == nullptr) return FALSE;
    return ::ShowWindow(Native(m_hWnd), cmdShow) ? TRUE : FALSE;
}

BOOL CWnd::SetForegroundWindow()
{
    if (m_hWnd == nullptr) return FALSE;
    return ::SetForegroundWindow(GetAncestor(Native(m_hWnd), GA_ROOT)) ? TRUE : FALSE;
}

void CWnd::MoveWindow(const CRect& rect, BOOL repaint)
{
    if (m_hWnd != nullptr) ::MoveWindow(Native(m_hWnd), rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

namespace {

// What the frame adds around the client area on each side.
RECT FrameInsets(::HWND w)
{
    RECT frame{};
    if (!::IsIconic(w)) {
        RECT client{};
        GetWindowRect(w, &frame);
        GetClientRect(w, &client);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        return {origin.x - frame.left, origin.y - frame.top, frame.right - (origin.x + client.right),
                frame.bottom - (origin.y + client.bottom)};
    }
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
    return {-frame.left, -frame.top, frame.right, frame.bottom};
}

// The window placement's rectangles are in workspace coordinates (the work
// area's corner is 0, 0) unless the window is a tool window.
POINT WorkspaceOrigin(::HWND w)
{
    if ((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return {0, 0};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return {monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top};
}

}  // namespace

BOOL CWnd::GetNormalRect(CRect* rect) const
{
    if (m_hWnd == nullptr || rect == nullptr) return FALSE;
    const ::HWND w = Native(m_hWnd);
    if (!::IsIconic(w) && !IsZoomed(w)) {
        RECT client{};
        ::GetClientRect(w, &client);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        *rect = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        return TRUE;
    }
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    if (!GetWindowPlacement(w, &place)) return FALSE;
    const RECT insets = FrameInsets(w);
    const POINT workspace = WorkspaceOrigin(w);
    const RECT& r = place.rcNormalPosition;
    *rect = {r.left + workspace.x + insets.left, r.top + workspace.y + insets.top,
             r.right + workspace.x - insets.right, r.bottom + workspace.y - insets.bottom};
    return TRUE;
}

BOOL CWnd::SetNormalRect(const CRect& rect)
{
    if (m_hWnd == nullptr || rect.IsRectEmpty()) return FALSE;
    const ::HWND w = Native(m_hWnd);
    const RECT insets = FrameInsets(w);
    const RECT frame{rect.left - insets.left, rect.top - insets.top, rect.right + insets.right,
                     rect.bottom + insets.bottom};
    if (!::IsIconic(w) && !IsZoomed(w))
        return SetWindowPos(w, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                            SWP_NOZORDER | SWP_NOACTIVATE)
                   ? TRUE
                   : FALSE;
    // Minimised or maximised: the place it is restored to, the state kept.
    WINDOWPLACEMENT place{};
    place.length = sizeof place;
    if (!GetWindowPlacement(w, &place)) return FALSE;
    const POINT workspace = WorkspaceOrigin(w);
    place.rcNormalPosition = {frame.left - workspace.x, frame.top - workspace.y, frame.right - workspace.x,
                              frame.bottom - workspace.y};
    place.flags = 0;
    return SetWindowPlacement(w, &place) ? TRUE : FALSE;
}

// Nothing on Windows: the system's accessibility proxy gives a window of
// this kind no description, and a server of our own (or the dynamic
// annotation of oleacc) for one text is not worth it yet.
void CWnd::SetAccessibleDescription(const std::string& /*text*/) {}

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC /*dc*/, LPRECT /*rect*/, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcWork;
        reinterpret_cast<std::vector<CRect>*>(areas)->push_back({r.left, r.top, r.right, r.bottom});
    }
    return TRUE;
}

}  // namespace

BOOL IsRectOnScreen(const CRect& rect)
{
    std::vector<CRect> areas;
    EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return IsRectOnWorkAreas(rect, areas);
}

short GetKeyState(int virtualKey) { return ::GetKeyState(virtualKey); }

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    if (m_hWnd == nullptr) return;
    const ::HWND w = Native(m_hWnd);
    if (rect == nullptr) {
        ::InvalidateRect(w, nullptr, erase);
        return;
    }
    auto* dialog = static_cast<CDialog*>(GetPropW(w, win32::kDialogProperty));
    const std::vector<CRect> parts = dialog != nullptr ? dialog->NarrowInvalidation(*rect) : std::vector<CRect>{*rect};
    for (const CRect& part : parts) {
        const RECT r{part.left, part.top, part.right, part.bottom};
        ::InvalidateRect(w, &r, erase);
    }
}

void CWnd::SetFocus()
{
    if (m_hWnd == nullptr) return;
    const ::HWND w = Native(m_hWnd);
    // Within a dialog the dialog manager moves the focus, so that the default
    // button follows it.
    const ::HWND parent = GetParent(w);
    if (parent != nullptr && GetPropW(parent, win32::kDialogProperty) != nullptr)
        SendMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
    else
        ::SetFocus(w);
}

// A window that is not active has no focus to give back: the program is
// activated by the very click or key that could disable the control.
BOOL CWnd::HasFocus() const { return m_hWnd != nullptr && ::GetFocus() == Native(m_hWnd); }

void CWnd::SetToolTip(const std::string& text)
{
    if (m_hWnd == nullptr) return;
    const ::HWND w = Native(m_hWnd);
    win32::SetToolTipText(GetParent(w), w, win32::Wide(text));
}

// The dialog answers WM_CTLCOLORSTATIC with the colour kept here. A themed
// check box draws its text in the theme's colour whatever the answer, so
// the control goes without a theme.
void CWnd::SetTextColor(std::uint32_t colour)
{
    if (m_hWnd == nullptr) return;
    const ::HWND w = Native(m_hWnd);
    const COLORREF rgb = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    SetPropW(w, win32::kTextColourProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(rgb) | 0x1000000u));
    SetWindowTheme(w, L"", L"");
    ::InvalidateRect(w, nullptr, TRUE);
}

int CButton::GetCheck() const
{
    return m_hWnd != nullptr && SendMessageW(Native(m_hWnd), BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_CHECKED
                                                                                           : BST_UNCHECKED;
}

void CButton::SetCheck(int check)
{
    if (m_hWnd != nullptr)
        SendMessageW(Native(m_hWnd), BM_SETCHECK, check == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The description for screen readers stays unsaid: the system's list has no
// place for an entry's description.
void CComboBox::SetItemMark(int index, ItemMark mark, const std::string& toolTip, const std::string& /*description*/)
{
    if (m_hWnd != nullptr) win32::SetComboMark(Native(m_hWnd), index, mark, win32::Wide(toolTip));
}

struct CPaintDC::Native {
    ::HWND window = nullptr;
    PAINTSTRUCT paint{};
    HDC dc = nullptr;
};

CPaintDC::CPaintDC(CWnd* window) : native_(std::make_unique<Native>())
{
    native_->window = win32::Native(window->m_hWnd);
    // The region before BeginPaint validates it: its rectangles are what this
    // paint covers.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetUpdateRgn(native_->window, region, FALSE);
    native_->dc = BeginPaint(native_->window, &native_->paint);
    if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
        const DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<std::byte> bytes(size);
        auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
        if (size != 0 && GetRegionData(region, size, data) == size) {
            const auto* r = reinterpret_cast<const RECT*>(data->Buffer);
            for (DWORD i = 0; i < data->rdh.nCount; ++i) rects_.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
        }
    }
    DeleteObject(region);
    if (rects_.empty()) {
        const RECT& r = native_->paint.rcPaint;
        if (r.right > r.left && r.bottom > r.top) rects_.push_back({r.left, r.top, r.right, r.bottom});
    }
}

CPaintDC::~CPaintDC() { EndPaint(native_->window, &native_->paint); }

void CPaintDC::DrawBitmap(int x, int y, const Bitmap& picture, const CRect& part)
{
    win32::DrawPixels(native_->dc, x, y, {picture.width, picture.height, picture.pixels.data()},
                      RECT{part.left, part.top, part.right, part.bottom});
}

void CPaintDC::DrawSurface(int x, int y, const Surface& surface, const CRect& part)
{
    CRect from;
    if (!from.IntersectRect(part, CRect{0, 0, surface.Width(), surface.Height()})) return;
    BitBlt(native_->dc, x + from.left - part.left, y + from.top - part.top, from.Width(), from.Height(),
           win32::SurfaceDC(surface), from.left, from.top, SRCCOPY);
}

}  // namespace velk
