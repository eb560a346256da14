// SPDX-License-Identifier: MIT
// Messages on their way to a window's handlers, and the message map that
// routes them to member functions.
#pragma once

#include <type_traits>
#include <variant>

#include "platform/cwnd.h"
#include "platform/win_defs.h"

namespace velk {

inline constexpr int kFromWindow = 0;  // the entry is for the window itself
inline constexpr int kAnyControl = -2;

// One message on its way to a handler.
struct Message {
    UINT message = 0;
    UINT code = 0;    // BN_CLICKED, NM_RELEASEDCAPTURE, the scroll code, ...
    int id = 0;       // control id (commands, notifications), timer id, system command
    // For the messages other than commands and notifications: the control
    // they come from (a chart area's mouse and keys, a trackbar's scrolling),
    // kFromWindow for the window's own.
    int control = kFromWindow;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CScrollBar* scrollBar = nullptr;  // WM_HSCROLL: the scrolling control
    NMHDR* header = nullptr;  // WM_NOTIFY
    LRESULT result = 0;
    HICON icon;               // WM_QUERYDRAGICON's answer
};

// WM_COMMAND: a command, or a control's notification `code` (BN_CLICKED, ...).
inline Message CommandMessage(int id, UINT code = BN_CLICKED)
{
    Message msg;
    msg.message = WM_COMMAND;
    msg.code = code;
    msg.id = id;
    msg.wParam = static_cast<WPARAM>(id);
    return msg;
}

// WM_SYSCOMMAND with the command id in wParam, as the window menu sends it.
inline Message SysCommandMessage(UINT id)
{
    Message msg;
    msg.message = WM_SYSCOMMAND;
    msg.id = static_cast<int>(id);
    msg.wParam = id;
    return msg;
}

// A message of a window or control without parameters (WM_PAINT,
// WM_SETFOCUS, WM_KILLFOCUS, WM_MOUSELEAVE).
inline Message PlainMessage(UINT message, int control = kFromWindow)
{
    Message msg;
    msg.message = message;
    msg.control = control;
    return msg;
}

// WM_SIZE: the new size of the client area.
inline Message SizeMessage(UINT type, int cx, int cy, int control = kFromWindow)
{
    Message msg = PlainMessage(WM_SIZE, control);
    msg.wParam = type;
    msg.lParam = MAKELPARAM(cx, cy);
    return msg;
}

// WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE: MK_* flags and the point in
// the control's client coordinates.
inline Message MouseMessage(UINT message, UINT flags, CPoint point, int control)
{
    Message msg = PlainMessage(message, control);
    msg.wParam = flags;
    msg.lParam = MAKELPARAM(point.x, point.y);
    return msg;
}

// WM_MOUSEWHEEL; unlike the system's, the point is in the control's client
// coordinates, as the other mouse messages have it.
inline Message WheelMessage(UINT flags, int delta, CPoint point, int control)
{
    Message msg = PlainMessage(WM_MOUSEWHEEL, control);
    msg.wParam = static_cast<WPARAM>(static_cast<std::uint32_t>(MAKELPARAM(static_cast<int>(flags), delta)));
    msg.lParam = MAKELPARAM(point.x, point.y);
    return msg;
}

// WM_KEYDOWN: the virtual-key code, the repeat count and the KF_* flags.
inline Message KeyDownMessage(UINT virtualKey, UINT repeat, UINT flags, int control)
{
    Message msg = PlainMessage(WM_KEYDOWN, control);
    msg.wParam = virtualKey;
    msg.lParam = MAKELPARAM(static_cast<int>(repeat), static_cast<int>(flags));
    return msg;
}

// An entry's `from` against the message's origin: a control's message goes
// to the entries of that control or of any control, the window's own to the
// entries of the window.
inline bool FromMatches(int from, const Message& msg)
{
    if (msg.message == WM_COMMAND || msg.message == WM_NOTIFY) return from == msg.id;
    if (msg.control == kFromWindow) return from == kFromWindow;
    return from == msg.control || from == kAnyControl;
}

template <class T>
struct MessageMapEntry {
    using Plain = void (T::*)();
    using SysCommand = void (T::*)(UINT, LPARAM);
    using IconQuery = HCURSOR (T::*)();
    using Timer = void (T::*)(UINT_PTR);
    using Notify = void (T::*)(NMHDR*, LRESULT*);
    using Scroll = void (T::*)(UINT, UINT, CScrollBar*);
    using Size = void (T::*)(UINT type, int cx, int cy);
    using Mouse = void (T::*)(UINT flags, CPoint point);
    using Wheel = BOOL (T::*)(UINT flags, short delta, CPoint point);
    using Key = void (T::*)(UINT nChar, UINT nRepCnt, UINT nFlags);

    UINT message;
    UINT code;  // for WM_COMMAND and WM_NOTIFY
    int from;   // control id, kFromWindow or kAnyControl
    std::variant<Plain, SysCommand, IconQuery, Timer, Notify, Scroll, Size, Mouse, Wheel, Key> handler;
};

// Calls the first entry that takes the message; false when none does.
template <class T, std::size_t N>
bool DispatchThroughMap(T& target, const MessageMapEntry<T> (&map)[N], Message& msg)
{
    for (const auto& e : map) {
        if (e.message != msg.message || !FromMatches(e.from, msg)) continue;
        if ((msg.message == WM_COMMAND || msg.message == WM_NOTIFY) && e.code != msg.code) continue;
        using E = MessageMapEntry<T>;
        const auto low = static_cast<UINT>(msg.wParam & 0xFFFF);
        const CPoint point{LOWORD_SIGNED(msg.lParam), HIWORD_SIGNED(msg.lParam)};
        std::visit(
            [&](auto handler) {
                using H = decltype(handler);
                if constexpr (std::is_same_v<H, typename E::Plain>) (target.*handler)();
                else if constexpr (std::is_same_v<H, typename E::SysCommand>)
                    (target.*handler)(static_cast<UINT>(msg.wParam), msg.lParam);
                else if constexpr (std::is_same_v<H, typename E::IconQuery>) msg.icon = (target.*handler)();
                else if constexpr (std::is_same_v<H, typename E::Timer>) (target.*handler)(msg.wParam);
                else if constexpr (std::is_same_v<H, typename E::Notify>) (target.*handler)(msg.header, &msg.result);
                else if constexpr (std::is_same_v<H, typename E::Scroll>)
                    (target.*handler)(msg.code, static_cast<UINT>(msg.wParam), msg.scrollBar);
                else if constexpr (std::is_same_v<H, typename E::Size>)
                    (target.*handler)(static_cast<UINT>(msg.wParam), static_cast<int>(msg.lParam & 0xFFFF),
                                      static_cast<int>((msg.lParam >> 16) & 0xFFFF));
                else if constexpr (std::is_same_v<H, typename E::Mouse>)
                    (target.*handler)(static_cast<UINT>(msg.wParam), point);
                else if constexpr (std::is_same_v<H, typename E::Wheel>)
                    msg.result = (target.*handler)(low, static_cast<short>(HIWORD_SIGNED(static_cast<LPARAM>(msg.wParam))),
                                                   point);
                else
                    (target.*handler)(static_cast<UINT>(msg.wParam), static_cast<UINT>(msg.lParam & 0xFFFF),
                                      static_cast<UINT>((msg.lParam >> 16) & 0xFFFF));
            },
            e.handler);
        return true;
    }
    return false;
}

}  // namespace velk
