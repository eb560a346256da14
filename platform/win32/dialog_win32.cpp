// SPDX-License-Identifier: MIT
// Dialogs run by the system's dialog manager from the in-memory template;
// their messages reach the message map through one dialog procedure.
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/dialog_template_win32.h"
#include "platform/win32/gdi_bitmap_win32.h"
#include "platform/win32/win32_api.h"

#include <algorithm>
#include <deque>

namespace velk {

namespace {

// A call posted by PostCall waits for this message in the window's queue.
constexpr UINT kPostedCall = WM_APP + 0x1E0;

}  // namespace

struct CDialog::Native {
    bool modal = false;
    std::deque<std::function<void()>> posted;
    ::HICON bigIcon = nullptr;
    ::HICON smallIcon = nullptr;

    void DropIcons()
    {
        if (bigIcon != nullptr) DestroyIcon(bigIcon);
        if (smallIcon != nullptr) DestroyIcon(smallIcon);
        bigIcon = smallIcon = nullptr;
    }
};

// The dialog procedure and what it keeps of the window.
class DialogWindow {
public:
    static INT_PTR CALLBACK Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static INT_PTR Initialise(CDialog& d, ::HWND window);
    static void Release(CDialog& d, ::HWND window);
    static void Centre(const CDialog& d, ::HWND window);
};

CDialog::CDialog(int templateId, CWnd* parent)
    : templateId_(templateId), parent_(parent), native_(std::make_unique<Native>())
{
}

CDialog::~CDialog()
{
    // A window still open here goes without its WM_DESTROY reaching the map:
    // the derived part that would handle it is gone already.
    if (m_hWnd != nullptr) {
        const ::HWND w = win32::Native(m_hWnd);
        SetWindowLongPtrW(w, DWLP_USER, 0);
        RemovePropW(w, win32::kDialogProperty);
        for (CWnd* c : attached_) c->Detach();
        for (const Item& item : items_) win32::DropKeptText(win32::Native(item.wnd->m_hWnd));
        m_hWnd = nullptr;
        ::DestroyWindow(w);
    }
    native_->DropIcons();
}

namespace {

::HWND OwnerWindow(CWnd* parent)
{
    if (parent != nullptr && parent->m_hWnd != nullptr) return win32::Native(parent->m_hWnd);
    return nullptr;
}

}  // namespace

BOOL CDialog::Build(bool modal)
{
    const DialogTemplate* t = LoadDialogTemplate(templateId_);
    if (t == nullptr || m_hWnd != nullptr) return FALSE;
    win32::InitDialogControls();
    ended_ = false;
    native_->modal = modal;
    const std::vector<std::byte> bytes = BuildDialogTemplateEx(*t);
    const ::HWND w = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                                OwnerWindow(parent_), &DialogWindow::Procedure,
                                                reinterpret_cast<LPARAM>(this));
    return w != nullptr ? TRUE : FALSE;
}

BOOL CDialog::Create() { return Build(false); }

int CDialog::DoModal()
{
    const DialogTemplate* t = LoadDialogTemplate(templateId_);
    if (t == nullptr || m_hWnd != nullptr) return -1;
    win32::InitDialogControls();
    ended_ = false;
    native_->modal = true;
    const std::vector<std::byte> bytes = BuildDialogTemplateEx(*t);
    // The dialog manager runs the modal loop, disables the owner and destroys
    // the window once EndDialog has been called.
    const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                              OwnerWindow(parent_), &DialogWindow::Procedure,
                                              reinterpret_cast<LPARAM>(this));
    native_->modal = false;
    return r == -1 ? -1 : result_;
}

void CDialog::EndDialog(int result)
{
    result_ = result;
    ended_ = true;
    if (m_hWnd == nullptr) return;
    if (native_->modal) ::EndDialog(win32::Native(m_hWnd), result);
    else ShowWindow(win32::Native(m_hWnd), SW_HIDE);
}

void CDialog::DestroyWindow()
{
    if (m_hWnd != nullptr) ::DestroyWindow(win32::Native(m_hWnd));
}

UINT_PTR CDialog::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (m_hWnd == nullptr) return 0;
    // The system coalesces a timer's ticks: one that comes due while a handler
    // runs is delivered once afterwards.
    if (::SetTimer(win32::Native(m_hWnd), id, std::max<UINT>(elapseMs, USER_TIMER_MINIMUM), nullptr) == 0) return 0;
    timers_[id] = static_cast<int>(id);
    return id;
}

BOOL CDialog::KillTimer(UINT_PTR id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end()) return FALSE;
    if (m_hWnd != nullptr) ::KillTimer(win32::Native(m_hWnd), id);
    timers_.erase(it);
    return TRUE;
}

void CDialog::TimerFired(int nativeTimerId)
{
    const auto id = static_cast<UINT_PTR>(nativeTimerId);
    if (timers_.count(id) == 0) return;
    Message msg;
    msg.message = WM_TIMER;
    msg.wParam = id;
    msg.id = nativeTimerId;
    SendWindowMessage(msg);
}

void CDialog::SetIcon(const HICON& icon, BOOL bigIcon)
{
    if (m_hWnd == nullptr || icon.IsNull()) return;
    const Bitmap& p = *icon.pixels;
    const ::HICON made = win32::CreateIconFromPixels({p.width, p.height, p.pixels.data()});
    if (made == nullptr) return;
    ::HICON& kept = bigIcon ? native_->bigIcon : native_->smallIcon;
    SendMessageW(win32::Native(m_hWnd), WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(made));
    if (kept != nullptr) DestroyIcon(kept);
    kept = made;
}

BOOL CDialog::IsIconic() const { return m_hWnd != nullptr && ::IsIconic(win32::Native(m_hWnd)) ? TRUE : FALSE; }

void CDialog::PostCall(std::function<void()> call)
{
    if (m_hWnd == nullptr) return;
    native_->posted.push_back(std::move(call));
    PostMessageW(win32::Native(m_hWnd), kPostedCall, 0, 0);
}

// Windows has no descriptor to watch beside the window's messages: nothing
// is watched there, and the caller keeps to its timers.
BOOL CDialog::WatchReadable(ReadableHandle /*handle*/, std::function<void()> /*onReadable*/) { return FALSE; }

void CDialog::StopWatching(ReadableHandle /*handle*/) {}

CMenu* CDialog::GetSystemMenu(BOOL revert)
{
    if (m_hWnd == nullptr) return nullptr;
    const ::HWND w = win32::Native(m_hWnd);
    if ((static_cast<std::uint32_t>(GetWindowLongW(w, GWL_STYLE)) & WS_SYSMENU) == 0) return nullptr;
    const ::HMENU menu = ::GetSystemMenu(w, revert);
    if (menu == nullptr) return nullptr;
    if (!systemMenu_ || win32::NativeMenu(systemMenu_->m_hMenu) != menu)
        systemMenu_ = std::make_unique<CMenu>(win32::MenuHandle(menu));
    return systemMenu_.get();
}

INT_PTR DialogWindow::Initialise(CDialog& d, ::HWND window)
{
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
    SetPropW(window, win32::kDialogProperty, &d);
    d.m_hWnd = win32::Handle(window);
    const DialogTemplate* t = LoadDialogTemplate(d.templateId_);
    for (const DialogItem& item : t->items) {
        if (item.id == kNoId) continue;
        const ::HWND control = GetDlgItem(window, item.id);
        if (control == nullptr) continue;
        auto wnd = std::make_unique<CWnd>();
        wnd->Attach(win32::Handle(control));
        d.items_.push_back({item.id, std::move(wnd)});
    }
    const BOOL focusDefault = d.OnInitDialog();
    if (d.m_hWnd == nullptr) return FALSE;
    Centre(d, window);
    if (!d.native_->modal && !d.ended_) ShowWindow(window, SW_SHOW);
    return focusDefault;
}

void DialogWindow::Centre(const CDialog& d, ::HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    RECT area{};
    const ::HWND owner = OwnerWindow(d.parent_);
    if (owner != nullptr) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    const int x = area.left + ((area.right - area.left) - (frame.right - frame.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindow::Release(CDialog& d, ::HWND window)
{
    for (const auto& [id, ignored] : d.timers_) ::KillTimer(window, id);
    d.timers_.clear();
    for (CWnd* c : d.attached_) c->Detach();
    d.attached_.clear();
    for (const auto& item : d.items_) win32::DropKeptText(win32::Native(item.wnd->m_hWnd));
    d.items_.clear();
    d.systemMenu_.reset();
    d.native_->posted.clear();
    SetWindowLongPtrW(window, DWLP_USER, 0);
    RemovePropW(window, win32::kDialogProperty);
    d.m_hWnd = nullptr;
}

INT_PTR CALLBACK DialogWindow::Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) return Initialise(*reinterpret_cast<CDialog*>(lParam), window);
    auto* d = reinterpret_cast<CDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (d == nullptr) return FALSE;
    switch (message) {
    case WM_COMMAND: {
        Message msg = CommandMessage(LOWORD(wParam), HIWORD(wParam));
        msg.lParam = lParam;
        d->SendWindowMessage(msg);
        return TRUE;
    }
    case WM_SYSCOMMAND: {
        // The system's own commands (move, size, minimise, ...) stay the
        // system's; Close and the program's entries go through the map.
        const UINT command = static_cast<UINT>(wParam) & 0xFFF0;
        if (command >= 0xF000 && command != SC_CLOSE) return FALSE;
        Message msg = SysCommandMessage(static_cast<UINT>(wParam));
        msg.lParam = lParam;
        d->SendWindowMessage(msg);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_TIMER:
        d->TimerFired(static_cast<int>(wParam));
        return TRUE;
    case WM_HSCROLL: {
        Message msg;
        msg.message = WM_HSCROLL;
        msg.code = LOWORD(wParam);
        msg.wParam = HIWORD(wParam);
        msg.lParam = lParam;
        msg.id = lParam != 0 ? ::GetDlgCtrlID(reinterpret_cast<::HWND>(lParam)) : 0;
        msg.control = msg.id;
        d->SendWindowMessage(msg);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* native = reinterpret_cast<const ::NMHDR*>(lParam);
        velk::NMHDR header;
        header.hwndFrom = win32::Handle(native->hwndFrom);
        header.idFrom = native->idFrom;
        header.code = native->code;
        Message msg;
        msg.message = WM_NOTIFY;
        msg.code = native->code;
        msg.id = static_cast<int>(native->idFrom);
        msg.lParam = lParam;
        msg.header = &header;
        if (!d->OnWindowMessage(msg)) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, msg.result);
        return TRUE;
    }
    case WM_PAINT: {
        Message msg;
        msg.message = WM_PAINT;
        return d->OnWindowMessage(msg) ? TRUE : FALSE;
    }
    case WM_HELP: {
        // F1: the Help command, to the application's main window.
        CWinApp* app = AfxGetApp();
        auto* main = app != nullptr ? dynamic_cast<CDialog*>(app->m_pMainWnd) : nullptr;
        Message msg = CommandMessage(ID_HELP);
        (main != nullptr ? main : d)->SendWindowMessage(msg);
        return TRUE;
    }
    case kPostedCall: {
        if (d->native_->posted.empty()) return TRUE;
        std::function<void()> call = std::move(d->native_->posted.front());
        d->native_->posted.pop_front();
        call();
        return TRUE;
    }
    case WM_DESTROY: {
        Message msg;
        msg.message = WM_DESTROY;
        d->SendWindowMessage(msg);  // the controls are still there
        Release(*d, window);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

}  // namespace velk
