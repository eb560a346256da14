// SPDX-License-Identifier: MIT
// The tool windows close on Escape, as a dialog does.
#pragma once

#include <QKeyEvent>
#include <QWidget>

namespace velk {

// True when the key was a plain Escape and the window was closed.
inline bool CloseOnEscape(QWidget* window, const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return false;
    window->close();
    return true;
}

}  // namespace velk
