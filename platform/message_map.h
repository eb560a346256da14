// SPDX-License-Identifier: MIT
// Messages on their way to a window's handlers, and the message map that
// routes them to member functions.
#pragma once

#include <type_traits>
#include <variant>

#include "platform/cwnd.h"
#include "platform/win_defs.h"

namespace velk {

// One message on its way to a handler.
struct Message {
    UINT message = 0;
    UINT code = 0;    // BN_CLICKED, NM_RELEASEDCAPTURE, the scroll code, ...
    int id = 0;       // control id (commands, notifications), timer id, system command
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

inline constexpr int kFromWindow = 0;  // the entry is for the window itself
inline constexpr int kAnyControl = -2;

template <class T>
struct MessageMapEntry {
    using Plain = void (T::*)();
    using SysCommand = void (T::*)(UINT, LPARAM);
    using IconQuery = HCURSOR (T::*)();
    using Timer = void (T::*)(UINT_PTR);
    using Notify = void (T::*)(NMHDR*, LRESULT*);
    using Scroll = void (T::*)(UINT, UINT, CScrollBar*);

    UINT message;
    UINT code;  // for WM_COMMAND and WM_NOTIFY
    int from;   // control id, kFromWindow or kAnyControl
    std::variant<Plain, SysCommand, IconQuery, Timer, Notify, Scroll> handler;
};

// Calls the first entry that takes the message; false when none does.
template <class T, std::size_t N>
bool DispatchThroughMap(T& target, const MessageMapEntry<T> (&map)[N], Message& msg)
{
    for (const auto& e : map) {
        if (e.message != msg.message) continue;
        if ((msg.message == WM_COMMAND || msg.message == WM_NOTIFY) && (e.code != msg.code || e.from != msg.id))
            continue;
        using E = MessageMapEntry<T>;
        std::visit(
            [&](auto handler) {
                using H = decltype(handler);
                if constexpr (std::is_same_v<H, typename E::Plain>) (target.*handler)();
                else if constexpr (std::is_same_v<H, typename E::SysCommand>)
                    (target.*handler)(static_cast<UINT>(msg.wParam), msg.lParam);
                else if constexpr (std::is_same_v<H, typename E::IconQuery>) msg.icon = (target.*handler)();
                else if constexpr (std::is_same_v<H, typename E::Timer>) (target.*handler)(msg.wParam);
                else if constexpr (std::is_same_v<H, typename E::Notify>) (target.*handler)(msg.header, &msg.result);
                else (target.*handler)(msg.code, static_cast<UINT>(msg.wParam), msg.scrollBar);
            },
            e.handler);
        return true;
    }
    return false;
}

}  // namespace velk
