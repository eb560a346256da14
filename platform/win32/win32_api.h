// SPDX-License-Identifier: MIT
// <windows.h> for the window layer's Windows side, and the one place that
// handles its clash with the layer's own names. A file includes the layer's
// headers first and this one last: from here on IDOK, MB_OK, WM_PAINT and the
// like are the system's macros (of the same values), and the layer's names
// that <windows.h> would turn into its A/W functions are given back.
#pragma once

#include "platform/win_defs.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <string>
#include <string_view>

#undef SendMessage
#undef GetWindowText
#undef SetWindowText
#undef MessageBox
#undef LoadIcon
#undef LoadBitmap
#undef LoadString
#undef AppendMenu
#undef SetDlgItemText
#undef GetDlgItemText
#undef DrawText

namespace velk::win32 {

// velk::HWND and velk::HMENU are the system's handles under an opaque name.
inline ::HWND Native(velk::HWND w) { return reinterpret_cast<::HWND>(w); }
inline velk::HWND Handle(::HWND w) { return reinterpret_cast<velk::HWND>(w); }
inline ::HMENU NativeMenu(velk::HMENU m) { return reinterpret_cast<::HMENU>(m); }
inline velk::HMENU MenuHandle(::HMENU m) { return reinterpret_cast<velk::HMENU>(m); }

inline std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string Utf8(std::wstring_view wide)
{
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::wstring TextOf(::HWND w)
{
    std::wstring s(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(GetWindowTextW(w, s.data(), static_cast<int>(s.size()))));
    return s;
}

// Frees the exact text that a control showing it otherwise keeps
// (CWnd::SetWindowText), and drops its text colour (CWnd::SetTextColor).
void DropKeptText(::HWND w);
// The property that marks a dialog's own window and names its CDialog.
inline constexpr const wchar_t* kDialogProperty = L"velk.CDialog";
// The property that holds a control's text colour (CWnd::SetTextColor): the
// COLORREF with bit 24 set, so that black is not "none".
inline constexpr const wchar_t* kTextColourProperty = L"velk.TextColour";

}  // namespace velk::win32
