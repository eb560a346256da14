// SPDX-License-Identifier: MIT
#include "platform/win32/tooltip_win32.h"

namespace velk::win32 {

namespace {

// The dialog keeps its tooltip's handle in this window property, so a dialog has one tooltip
// control however many of its controls ask for tips.
constexpr const wchar_t* kToolTipProperty = L"velk.ToolTip";
// Wide enough for a device's path on one line; longer lines are broken.
constexpr int kToolTipWidth = 640;

::HWND ToolTipOf(::HWND dialog)
{
    // IsWindow rules out a kept handle whose tooltip window has already gone; a new tooltip is
    // then made.
    if (auto* kept = static_cast<::HWND>(GetPropW(dialog, kToolTipProperty)); kept != nullptr && IsWindow(kept))
        return kept;
    // Owned by the dialog, the tooltip goes with it.
    const ::HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (tip == nullptr) return nullptr;
    // Giving the control a maximum width is also what makes it break lines at '\n'.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kToolTipWidth);
    if (const auto font = SendMessageW(dialog, WM_GETFONT, 0, 0); font != 0) SendMessageW(tip, WM_SETFONT, font, FALSE);
    SetPropW(dialog, kToolTipProperty, tip);
    return tip;
}

// TTF_IDISHWND makes uId the control's handle, so the tool covers the whole control. TTF_SUBCLASS
// lets the tooltip see the control's mouse messages itself.
TTTOOLINFOW ToolOf(::HWND dialog, ::HWND tool)
{
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = dialog;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    return info;
}

}  // namespace

// Only the property is removed; the tooltip control is destroyed along with its owner.
void DropToolTip(::HWND dialog) { RemovePropW(dialog, kToolTipProperty); }

void SetToolTipText(::HWND dialog, ::HWND tool, const std::wstring& text)
{
    if (dialog == nullptr || tool == nullptr) return;
    const ::HWND tip = ToolTipOf(dialog);
    if (tip == nullptr) return;
    TTTOOLINFOW info = ToolOf(dialog, tool);
    // TTM_GETTOOLINFO may write into info, so the structure is built afresh before it is used
    // again.
    const bool known = SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
    info = ToolOf(dialog, tool);
    if (text.empty()) {
        if (known) SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        return;
    }
    std::wstring copy = text;  // the control copies it
    info.lpszText = copy.data();
    // A tip showing now shows the new text.
    SendMessageW(tip, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace velk::win32
