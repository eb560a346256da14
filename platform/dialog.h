// SPDX-License-Identifier: MIT
// A dialog built from a window template, modal or beside its owner: its life
// (build, modal loop, end, destruction), its controls by id, its timers and
// its messages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cwnd.h"
#include "platform/data_exchange.h"
#include "platform/message_map.h"
#include "platform/system_menu.h"
#include "platform/win_defs.h"

namespace velk {

class DialogWindow;  // the implementation's window behind the dialog

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the window from the template (hidden), runs OnInitDialog, centres
    // the window (on the screen, or over its owner) and shows it, then handles
    // messages until EndDialog; destroys the window (WM_DESTROY first) and
    // returns EndDialog's result, -1 when the template is missing.
    virtual int DoModal();
    void EndDialog(int result);

    // A modeless dialog, owned by the parent given at construction (null: by
    // none): builds the window, runs OnInitDialog and centres it (over its
    // owner, or on the screen); shows it only when the template has
    // WS_VISIBLE, so that it can be placed first (SetNormalRect, ShowWindow).
    // It takes its keys beside a modal dialog's loop (Tab, mnemonics, Enter
    // for the default button, Escape for Cancel) and stays until
    // DestroyWindow, the destructor or its owner's destruction, which ends it
    // first (WM_DESTROY to it before the owner's). EndDialog hides it; a
    // window that is to stay hidden when closed (the close box and Escape
    // reach OnCancel) overrides OnCancel with ShowWindow(SW_HIDE).
    BOOL Create();
    void DestroyWindow();
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    virtual BOOL OnInitDialog();  // the first exchange towards the controls
    virtual void OnOK();          // UpdateData(TRUE), ends with IDOK only if it passed
    virtual void OnCancel();      // ends with IDCANCEL, no exchange

    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // null when the window has no control of that id
    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* text);
    std::string GetDlgItemText(int id) const;
    int GetDlgItemText(int id, char* buffer, int maxCount) const;

    // Window timers. A tick that comes due while a handler runs is delivered
    // once afterwards, never queued up; ticks go on inside nested loops (message
    // boxes, other modal dialogs).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
    BOOL KillTimer(UINT_PTR id);

    // A modal message box owned by this window; caption null: the application's
    // name. `detail` (may be empty) is an expandable detail text.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK,
                   const std::string& detail = {});

    void SetIcon(const HICON& icon, BOOL bigIcon);
    BOOL IsIconic() const;

    // A template with WS_THICKFRAME makes a window the user can resize, with
    // the template's size as its smallest; WM_SIZE tells the message map the
    // client area's new size (and a chart area its own when it is moved).
    // This sets another smallest client size, in pixels.
    void SetMinimumClientSize(int cx, int cy);

    // Narrows the window's invalidations of a rectangle of its own (not of its
    // controls) to what really changes there: the filter gets the rectangle
    // asked for and answers the rectangles to repaint (none: nothing). For a
    // drawing that knows what moved; without a filter the rectangle asked for
    // is repainted.
    using InvalidateFilter = std::function<std::vector<CRect>(const CRect&)>;
    void SetInvalidateFilter(InvalidateFilter filter) { invalidateFilter_ = std::move(filter); }
    std::vector<CRect> NarrowInvalidation(const CRect& asked)
    {
        return invalidateFilter_ ? invalidateFilter_(asked) : std::vector<CRect>{asked};
    }

    // Calls `call` from the window's message loop once the message being
    // handled (and those before it) are done, as a message posted to the
    // window would be; never once the window is destroyed.
    void PostCall(std::function<void()> call);

    // Calls `onReadable` from the window's message loop whenever `handle` has
    // data to read, until StopWatching or the window's destruction. One watch
    // per handle; a second replaces the first. FALSE when the window is not
    // built or the handle cannot be watched; on Windows nothing can be (a
    // window's thread waits for messages there, not for descriptors).
    BOOL WatchReadable(ReadableHandle handle, std::function<void()> onReadable);
    void StopWatching(ReadableHandle handle);

    // Beyond the classic set: the window is told when a serial port comes or
    // goes, by WM_DEVICECHANGE (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE)
    // through its message map, for as long as it lives. Windows only (the
    // system's COM port interface class); FALSE elsewhere, where a
    // DeviceWatcher's descriptor tells instead.
    BOOL RegisterSerialPortNotification();

    // The window menu; null when the template has no WS_SYSMENU or the window
    // is not built. The menu goes with the window.
    CMenu* GetSystemMenu(BOOL revert);

    // Built by Create and not yet destroyed.
    bool IsModeless() const;
    int TemplateId() const { return templateId_; }
    CWnd* Parent() const { return parent_; }

    // A message to the window, through the message map (and the defaults).
    LRESULT SendWindowMessage(Message& msg);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // The derived class routes through its message map; false: not handled.
    virtual bool OnWindowMessage(Message& msg);

    // Default handling, for handlers that finish with it.
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
    void OnSize(UINT type, int cx, int cy);
    // A chart area's key that its handler does not use goes on to the
    // dialog: Escape then ends it with Cancel, as anywhere else in it.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);

private:
    friend class DialogWindow;
    friend class ChartArea;  // the implementation's chart area control
    // A chart area's message through the message map alone; a key's answer
    // is whether the handler used it.
    bool SendControlMessage(Message& msg);
    bool SendControlKey(Message& msg);
    friend void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
    void DefaultMessage(Message& msg);
    void TimerFired(int nativeTimerId);
    BOOL Build(bool modal);

    int templateId_;
    CWnd* parent_;
    std::unique_ptr<DialogWindow> window_;
    std::unique_ptr<CMenu> systemMenu_;
    // One per addressable control, for GetDlgItem. The id is kept beside the
    // window: a reading line looks up eight controls, and asking each widget
    // for its id costs a property lookup.
    struct Item {
        int id;
        std::unique_ptr<CWnd> wnd;
    };
    std::vector<Item> items_;
    std::vector<CWnd*> attached_;              // control objects that DDX_Control attached
    std::map<UINT_PTR, int> timers_;          // timer id -> the implementation's timer id
    // What else the implementation keeps for the window: the modal loop while
    // DoModal runs, the watched handles, the calls posted.
    struct Native;
    std::unique_ptr<Native> native_;
    InvalidateFilter invalidateFilter_;
    bool ended_ = false;
    bool keyPassedOn_ = false;  // the key handler called OnKeyDown
    int result_ = -1;
};

}  // namespace velk
