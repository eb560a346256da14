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

    // Control messages (CB_*, TBM_*, PBM_*, UDM_*, BM_GETCHECK, BM_SETCHECK) to
    // this control. Messages the control does not take give 0.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    void GetWindowRect(CRect* rect) const;  // screen coordinates
    void ScreenToClient(CRect* rect) const;
    void GetClientRect(CRect* rect) const;

    // Shows, hides, minimises, maximises or restores the window (SW_*);
    // SW_SHOW, SW_SHOWNORMAL, SW_SHOWMAXIMIZED and SW_RESTORE also activate a
    // top-level window. TRUE when it was visible before.
    BOOL ShowWindow(int cmdShow);
    // Brings the top-level window to the front and activates it.
    BOOL SetForegroundWindow();
    // Moves and resizes the window: a control in its dialog's client
    // coordinates, a top-level window on the screen by its frame (as
    // GetWindowRect gives it).
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);
    // The place of a top-level window as a profile remembers it: its client
    // area in screen coordinates while neither minimised nor maximised (the
    // size the contents get, whatever frame the system draws around them).
    // Set while minimised or maximised, it is where the window is restored to.
    BOOL GetNormalRect(CRect* rect) const;
    BOOL SetNormalRect(const CRect& rect);

    // A description for screen readers beside the control's name: the value
    // a chart shows at its cursor, say. Said again when it changes.
    void SetAccessibleDescription(const std::string& text);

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
    // Beyond the classic set: the colour (0xAARRGGBB, alpha ignored) of a
    // static's or a check box's text, as a dialog would give it in answer to
    // WM_CTLCOLORSTATIC.
    void SetTextColor(std::uint32_t colour);
};

// TRUE when a remembered place (screen coordinates) can be used: the top of
// the rectangle lies on the work area of a screen that is present now, far
// enough for the user to reach the window there (IsRectOnWorkAreas's rule).
BOOL IsRectOnScreen(const CRect& rect);
// The rule itself against the given work areas: some area holds the
// rectangle's top row and the 32 pixels below it (its whole height if lower)
// over a width of 64 pixels (its whole width if narrower).
BOOL IsRectOnWorkAreas(const CRect& rect, const std::vector<CRect>& workAreas);

// The state of a key (VK_SHIFT, VK_CONTROL, VK_MENU) as the message being
// handled found it: negative (the high bit set) while it is down.
short GetKeyState(int virtualKey);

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
// A push button, check box or radio button.
class CButton : public CWnd {
public:
    // BST_CHECKED or BST_UNCHECKED.
    int GetCheck() const;
    void SetCheck(int check);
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
