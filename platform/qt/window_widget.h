// SPDX-License-Identifier: MIT
// What CWnd asks of the widget behind a window beyond what Qt offers. Each of
// the layer's own control kinds (and the dialog's window) answers for itself,
// so that CWnd needs to know none of them.
#pragma once

#include <QByteArray>
#include <QRegion>

#include "platform/win_defs.h"

namespace velk {

// A plain Qt widget has none of this: it takes no messages, and its Qt text
// is its window text.
class WindowWidget {
public:
    WindowWidget() = default;
    WindowWidget(const WindowWidget&) = delete;
    WindowWidget& operator=(const WindowWidget&) = delete;
    virtual ~WindowWidget() = default;

    // A message sent to the window (CWnd::SendMessage); 0 for one its kind does not take.
    virtual LRESULT OnControlMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

    // For a kind that keeps its window text apart from what it shows (a static
    // keeps the exact bytes): false and null where the Qt text is the window text.
    virtual bool SetKeptText(const QByteArray& /*text*/) { return false; }
    virtual const QByteArray* KeptText() const { return nullptr; }

    // For a kind that its dialog paints: while WM_PAINT runs, the region the
    // paint covers; null where the whole widget is painted.
    virtual const QRegion* PaintRegion() const { return nullptr; }

    // After the program moved or resized the widget: a kind that tells its
    // dialog its size (WM_SIZE) tells it now, as the system does, even while
    // hidden, where Qt would wait until the widget is shown.
    virtual void TellSize() {}
};

}  // namespace velk
