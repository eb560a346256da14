// SPDX-License-Identifier: MIT
// Dialogs run by the system's dialog manager from the in-memory template;
// their messages reach the message map through one dialog procedure.
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/list_ctrl.h"
#include "platform/resources.h"
#include "platform/win32/combo_box_win32.h"
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/dialog_template_win32.h"
#include "platform/win32/gdi_bitmap_win32.h"
#include "platform/win32/japanese_font_win32.h"
#include "platform/win32/system_menu_win32.h"
#include "platform/win32/tooltip_win32.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/chart_area_win32.h"

#include <dbt.h>

#include <algorithm>
#include <deque>
#include <map>

namespace velk {

namespace {

// A call posted by PostCall waits for this message in the window's queue.
constexpr UINT kPostedCall = WM_APP + 0x1E0;

bool IsListView(::HWND w)
{
    wchar_t cls[32] = {};
    return GetClassNameW(w, cls, 32) > 0 && lstrcmpiW(cls, WC_LISTVIEWW) == 0;
}

// A notification as the message map reads it: the layer's header, and the
// list view's structures that begin with it.
struct Notification {
    velk::NMHDR header;
    velk::NMLISTVIEW change;
    velk::NMITEMACTIVATE activate;

    explicit Notification(LPARAM lParam)
    {
        const auto* native = reinterpret_cast<const ::NMHDR*>(lParam);
        header = {win32::Handle(native->hwndFrom), native->idFrom, native->code};
        if (!IsListView(native->hwndFrom)) return;
        if (native->code == LVN_ITEMCHANGED) {
            const auto* n = reinterpret_cast<const ::NMLISTVIEW*>(lParam);
            change.hdr = header;
            change.iItem = n->iItem;
            change.iSubItem = n->iSubItem;
            change.uNewState = n->uNewState;
            change.uOldState = n->uOldState;
            change.uChanged = n->uChanged;
        } else if (native->code == NM_DBLCLK) {
            const auto* n = reinterpret_cast<const ::NMITEMACTIVATE*>(lParam);
            activate.hdr = header;
            activate.iItem = n->iItem;
            activate.iSubItem = n->iSubItem;
        }
    }

    velk::NMHDR* Header()
    {
        if (change.hdr.code == LVN_ITEMCHANGED) return &change.hdr;
        if (activate.hdr.code == NM_DBLCLK) return &activate.hdr;
        return &header;
    }
};

// The template's bytes as the layer makes the dialog: a face that has the
// Japanese glyphs in place of the template's own where this system lacks
// that (japanese_font_win32.h), and drop-down lists that it draws itself
// (combo_box_win32.h).
std::vector<std::byte> TemplateBytes(const DialogTemplate& t)
{
    DialogTemplate used = t;
    if (t.faceName != nullptr) {
        static std::map<std::string, std::string> faces;  // the template's face to the one used, UTF-8
        auto it = faces.find(t.faceName);
        if (it == faces.end())
            it = faces.emplace(t.faceName, win32::Utf8(win32::JapaneseFace(win32::Wide(t.faceName)))).first;
        used.faceName = it->second.c_str();
    }
    std::vector<DialogItem> items(t.items.begin(), t.items.end());
    for (DialogItem& item : items)
        if (item.cls == ControlClass::ComboBox) item.style = win32::ComboBoxStyle(item.style);
    used.items = items;
    return BuildDialogTemplateEx(used);
}

// The face the dialog's font has, as a global atom in a property of its
// window: a tool looking at the window from another process learns it there
// (Wine answers WM_GETFONT only within the window's own process).
constexpr const wchar_t* kFaceProperty = L"velk.DialogFace";

void NameFace(::HWND window, const DialogTemplate& t)
{
    if (t.faceName == nullptr) return;
    const ATOM atom = GlobalAddAtomW(win32::JapaneseFace(win32::Wide(t.faceName)).c_str());
    if (atom != 0) SetPropW(window, kFaceProperty, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(atom)));
}

void DropFaceName(::HWND window)
{
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(RemovePropW(window, kFaceProperty)));
    if (atom != 0) GlobalDeleteAtom(atom);
}

}  // namespace

struct CDialog::Native {
    bool modal = false;
    std::deque<std::function<void()>> posted;
    ::HICON bigIcon = nullptr;
    ::HICON smallIcon = nullptr;
    // A resizable window: its smallest client size, and the kind and size
    // that WM_SIZE last told.
    bool resizable = false;
    SIZE minimum{};
    UINT sizeType = SIZE_RESTORED;
    SIZE size{};
    // RegisterSerialPortNotification's registration, undone with the window.
    HDEVNOTIFY portNotification = nullptr;

    void DropPortNotification()
    {
        if (portNotification != nullptr) UnregisterDeviceNotification(portNotification);
        portNotification = nullptr;
    }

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
    static void TellSize(CDialog& d, UINT type, int cx, int cy);
    static bool WheelToChart(::HWND window, WPARAM wParam, LPARAM lParam);
};

namespace {

// The keyboard of modeless dialogs. DialogBox's modal loop gives only its own
// dialog to IsDialogMessage, but passes each message to the WH_MSGFILTER
// hooks (MSGF_DIALOGBOX) first: there a modeless dialog of the layer gets its
// Tab, mnemonics, Enter and Escape. While none is open, no hook is set.
HHOOK keyboardHook = nullptr;
int modelessDialogs = 0;

LRESULT CALLBACK ModelessKeys(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* m = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && m != nullptr && m->hwnd != nullptr && m->message >= WM_KEYFIRST &&
        m->message <= WM_KEYLAST) {
        const ::HWND root = GetAncestor(m->hwnd, GA_ROOT);
        const auto* d = static_cast<const CDialog*>(GetPropW(root, win32::kDialogProperty));
        if (d != nullptr && d->IsModeless() && IsDialogMessageW(root, const_cast<MSG*>(m))) return 1;
    }
    return CallNextHookEx(keyboardHook, code, wParam, lParam);
}

void ModelessOpened()
{
    if (modelessDialogs++ == 0)
        keyboardHook = SetWindowsHookExW(WH_MSGFILTER, &ModelessKeys, nullptr, GetCurrentThreadId());
}

void ModelessClosed()
{
    if (--modelessDialogs > 0 || keyboardHook == nullptr) return;
    UnhookWindowsHookEx(keyboardHook);
    keyboardHook = nullptr;
}

}  // namespace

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
        if (!native_->modal) ModelessClosed();
        SetWindowLongPtrW(w, DWLP_USER, 0);
        RemovePropW(w, win32::kDialogProperty);
        DropFaceName(w);
        win32::DropToolTip(w);
        native_->DropPortNotification();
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
    ChartArea::Register();
    ended_ = false;
    native_->modal = modal;
    const std::vector<std::byte> bytes = TemplateBytes(*t);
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
    ChartArea::Register();
    ended_ = false;
    native_->modal = true;
    const std::vector<std::byte> bytes = TemplateBytes(*t);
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
    else ::ShowWindow(win32::Native(m_hWnd), SW_HIDE);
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

void CDialog::SetMinimumClientSize(int cx, int cy)
{
    if (m_hWnd == nullptr || !native_->resizable) return;
    native_->minimum = {cx, cy};
    // A window now below it grows (the system asks WM_GETMINMAXINFO).
    RECT frame{};
    const ::HWND w = win32::Native(m_hWnd);
    ::GetWindowRect(w, &frame);
    SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CDialog::IsModeless() const { return m_hWnd != nullptr && !native_->modal; }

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

namespace {

// GUID_DEVINTERFACE_COMPORT: the interface class of the system's COM ports.
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

}  // namespace

BOOL CDialog::RegisterSerialPortNotification()
{
    if (m_hWnd == nullptr) return FALSE;
    if (native_->portNotification != nullptr) return TRUE;
    // A port's arrival and removal are broadcast to every top-level window
    // too; registering for the interface class brings them to a window that
    // is not top-level and names the port's interface.
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kComPortInterface;
    native_->portNotification =
        RegisterDeviceNotificationW(win32::Native(m_hWnd), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return native_->portNotification != nullptr ? TRUE : FALSE;
}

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
    ChartArea::Name(window, *t);
    NameFace(window, *t);
    for (const DialogItem& item : t->items) {
        if (item.id == kNoId) continue;
        const ::HWND control = GetDlgItem(window, item.id);
        if (control == nullptr) continue;
        // A report list may be taken for the CListCtrl it is.
        std::unique_ptr<CWnd> wnd =
            item.cls == ControlClass::ListView ? std::make_unique<CListCtrl>() : std::make_unique<CWnd>();
        wnd->Attach(win32::Handle(control));
        d.items_.push_back({item.id, std::move(wnd)});
    }
    // The template's size, as the dialog manager laid it out, is the
    // smallest a resizable window takes.
    RECT client{};
    GetClientRect(window, &client);
    d.native_->resizable = (static_cast<std::uint32_t>(GetWindowLongW(window, GWL_STYLE)) & WS_THICKFRAME) != 0;
    d.native_->size = d.native_->minimum = {client.right, client.bottom};
    d.native_->sizeType = SIZE_RESTORED;
    if (!d.native_->modal) ModelessOpened();
    const BOOL focusDefault = d.OnInitDialog();
    if (d.m_hWnd == nullptr) return FALSE;
    // The dialog manager shows the window after this if the template has
    // WS_VISIBLE; a modal one in any case.
    Centre(d, window);
    return focusDefault;
}

void DialogWindow::TellSize(CDialog& d, UINT type, int cx, int cy)
{
    // Once per change, as Qt's side tells it.
    if (type == d.native_->sizeType && cx == d.native_->size.cx && cy == d.native_->size.cy) return;
    d.native_->sizeType = type;
    d.native_->size = {cx, cy};
    Message msg = SizeMessage(type, cx, cy);
    d.SendWindowMessage(msg);
}

bool DialogWindow::WheelToChart(::HWND window, WPARAM wParam, LPARAM lParam)
{
    // The wheel reaches the dialog from the control with the focus; a chart
    // area under the pointer takes it, as on Qt.
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(window, &at);
    const ::HWND under = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (under == nullptr || under == window || !ChartArea::Is(under)) return false;
    SendMessageW(under, WM_MOUSEWHEEL, wParam, lParam);
    return true;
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
    if (!d.native_->modal) ModelessClosed();
    SetWindowLongPtrW(window, DWLP_USER, 0);
    RemovePropW(window, win32::kDialogProperty);
    DropFaceName(window);
    win32::DropToolTip(window);
    d.native_->DropPortNotification();
    d.m_hWnd = nullptr;
}

INT_PTR CALLBACK DialogWindow::Procedure(::HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) return Initialise(*reinterpret_cast<CDialog*>(lParam), window);
    // Asked while the dialog makes its drop-down lists, before WM_INITDIALOG.
    if (message == WM_MEASUREITEM && win32::MeasureComboEntry(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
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
    case WM_SIZE:
        TellSize(*d, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_GETMINMAXINFO: {
        if (!d->native_->resizable) return FALSE;
        // The smallest client size, with the frame the window has around it.
        RECT frame{};
        RECT client{};
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        if (::IsIconic(window)) {
            frame = client = RECT{};
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
        }
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = d->native_->minimum.cx + (frame.right - frame.left) - client.right;
        limits->ptMinTrackSize.y = d->native_->minimum.cy + (frame.bottom - frame.top) - client.bottom;
        return TRUE;
    }
    case WM_MOUSEWHEEL:
        return WheelToChart(window, wParam, lParam) ? TRUE : FALSE;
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
        Notification notification(lParam);
        Message msg;
        msg.message = WM_NOTIFY;
        msg.code = notification.header.code;
        msg.id = static_cast<int>(notification.header.idFrom);
        msg.lParam = lParam;
        msg.header = notification.Header();
        if (!d->OnWindowMessage(msg)) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, msg.result);
        return TRUE;
    }
    case WM_PAINT: {
        Message msg;
        msg.message = WM_PAINT;
        return d->OnWindowMessage(msg) ? TRUE : FALSE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        // A control given a text colour (CWnd::SetTextColor) draws its text
        // in it on the dialog's own background.
        const auto control = reinterpret_cast<::HWND>(lParam);
        const auto kept = reinterpret_cast<std::uintptr_t>(GetPropW(control, win32::kTextColourProperty));
        if (kept == 0) return FALSE;
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, static_cast<COLORREF>(kept & 0xFFFFFFu));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DEVICECHANGE: {
        Message msg = PlainMessage(WM_DEVICECHANGE);
        msg.wParam = wParam;
        msg.lParam = lParam;
        if (!d->OnWindowMessage(msg)) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_MEASUREITEM:
        // The window menu's entries that the program draws (system_menu_win32.h).
        if (!win32::MeasureMenuEntry(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!win32::DrawComboEntry(item) && !win32::DrawMenuEntry(item)) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_MENUCHAR: {
        const LRESULT found = win32::MenuCharacter(reinterpret_cast<::HMENU>(lParam), LOWORD(wParam));
        if (found == 0) return FALSE;
        SetWindowLongPtrW(window, DWLP_MSGRESULT, found);
        return TRUE;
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
