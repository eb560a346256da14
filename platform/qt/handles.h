// SPDX-License-Identifier: MIT
// The window layer's handles on Qt: a window handle is the QWidget behind it,
// a menu handle the QMenu; the one place where either is converted.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QWidget>

#include "platform/qt/bitmap_image.h"
#include "platform/cwnd.h"
#include "platform/win_defs.h"

namespace velk {

inline QWidget* Widget(HWND window) { return reinterpret_cast<QWidget*>(window); }
inline HWND Handle(QWidget* widget) { return reinterpret_cast<HWND>(widget); }
inline QWidget* Widget(const CWnd& window) { return Widget(window.m_hWnd); }

inline QMenu* Menu(HMENU menu) { return reinterpret_cast<QMenu*>(menu); }
inline HMENU Handle(QMenu* menu) { return reinterpret_cast<HMENU>(menu); }

// The icon at its own size and at two, three and four times it, by whole
// pixels so that it stays sharp.
QIcon IconOf(const HICON& icon);

}  // namespace velk
