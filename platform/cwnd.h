// SPDX-License-Identifier: MIT
// A window addressed as the program addresses it: the dialog itself or one of
// its controls, with its window text, state, rectangles and control messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rect.h"
#include "platform/win_defs.h"

namespace velk {

class Surface;  // canvas.h

// An icon from the program's resources: its pixels, shared and never changed;
// the layer makes the system's icon from them where it shows one. Null: no icon.
struct Icon {
    std::shared_ptr<const Bitmap> pixels;
    bool IsNull() const { return !pixels || pixels->IsNull(); }
};
using HICON = Icon;
using HCURSOR = Icon;  // what the drag-icon query answers

// A window: the dialog itself or one of its controls. A control object starts
// unattached (m_hWnd null) and is attached to its control by DDX_Control.
class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    HWND m_hWnd = nullptr;

    void Attach(HWND window) { m_hWnd = window; }
    HWND Detach();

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
    // paint. Every paint of the chart covers its rectangle, so whether the
    // background is erased first makes no difference.
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);

    void SetFocus();
    // Beyond the classic set: TRUE when this control has its window's focus,
    // or gets it back when the window is active again.
    BOOL HasFocus() const;

    // Beyond the classic set: a tooltip (the port selector names its device).
    void SetToolTip(const std::string& text);
};

// What an entry of a drop-down list may carry beside its text: a coloured dot.
enum class ItemMark : std::uint8_t {
    None,
    Good,     // green
    Warning,  // orange
};

class CComboBox : public CWnd {
public:
    // Beyond the classic set: entry `index` with a mark before its text, its
    // own tooltip and a description for screen readers; ItemMark::None with
    // empty texts takes them away. Does nothing for an index out of range.
    void SetItemMark(int index, ItemMark mark, const std::string& toolTip, const std::string& description);
};
class CSliderCtrl : public CWnd {};
class CProgressCtrl : public CWnd {};
class CScrollBar : public CWnd {};

// Header of a WM_NOTIFY notification.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Painting inside WM_PAINT (only there), on the window's client area.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // What this paint covers, in client coordinates, as rectangles that do not
    // overlap; nothing outside them reaches the screen.
    const std::vector<CRect>& UpdateRects() const { return rects_; }
    // The part `part` of `picture` (picture coordinates) with its top-left
    // corner at (x, y) of the client area.
    void DrawBitmap(int x, int y, const Bitmap& picture, const CRect& part);
    // The same for a surface, straight from its pixels.
    void DrawSurface(int x, int y, const Surface& surface, const CRect& part);

private:
    struct Native;
    std::unique_ptr<Native> native_;
    std::vector<CRect> rects_;
};

}  // namespace velk
