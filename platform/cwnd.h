// SPDX-License-Identifier: MIT
// A window addressed as the program addresses it: the dialog itself or one of
// its controls, with its window text, state, rectangles and control messages.
#pragma once

#include <QIcon>
#include <QPainter>
#include <QRegion>

#include <string>

#include "platform/win_defs.h"

class QWidget;

namespace velk {

using HICON = QIcon;    // an icon from the program's resources (shared, never destroyed)
using HCURSOR = QIcon;  // what the drag-icon query answers

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;   // excluded
    int bottom = 0;  // excluded
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A window: the dialog itself or one of its controls. A control object starts
// unattached (m_hWnd null) and is attached to its control by DDX_Control.
class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    QWidget* m_hWnd = nullptr;

    void Attach(QWidget* window) { m_hWnd = window; }
    QWidget* Detach();

    int GetDlgCtrlID() const;

    // TRUE when the window was disabled before the call, as the platform answers.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;

    // The window text in UTF-8: a control's caption, an edit box's contents,
    // a drop-down list's selected entry ("" when none is selected).
    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // Copies at most maxCount - 1 bytes and a NUL (never a partial character);
    // returns the length copied.
    int GetWindowText(char* buffer, int maxCount) const;

    // Control messages (CB_*, TBM_*, PBM_*, UDM_*) to this control. Messages the
    // control does not take give 0.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    void GetWindowRect(CRect* rect) const;  // screen coordinates
    void ScreenToClient(CRect* rect) const;
    void GetClientRect(CRect* rect) const;

    // Repaints the rectangle (client coordinates; null: all of it) at the next
    // paint. Qt paints double-buffered and every paint of the chart covers its
    // rectangle, so whether the background is erased first makes no difference.
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);

    void SetFocus();

    // Beyond the classic set: a tooltip (the port selector names its device).
    void SetToolTip(const std::string& text);
};

class CComboBox : public CWnd {};
class CSliderCtrl : public CWnd {};
class CProgressCtrl : public CWnd {};
class CScrollBar : public CWnd {};

// Header of a WM_NOTIFY notification.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Painting inside WM_PAINT (only there): the painter on the window's client area.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    QPainter& Painter() { return painter_; }
    // What this paint covers, in client coordinates; nothing outside it
    // reaches the screen.
    const QRegion& UpdateRegion() const { return region_; }

private:
    QPainter painter_;
    QRegion region_;
};

}  // namespace velk
