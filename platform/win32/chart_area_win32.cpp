// SPDX-License-Identifier: MIT
#include "platform/dialog.h"
#include "platform/win32/chart_area_win32.h"

#include <memory>
#include <string>
#include <string_view>

namespace velk {

namespace {

constexpr const wchar_t* kClassName = L"VelkChartArea";
constexpr UINT kMouseFlags = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON;

// What a chart area keeps beside its window.
struct State {
    bool tracking = false;  // a WM_MOUSELEAVE is asked for
    int cx = 0;             // the size WM_SIZE last told
    int cy = 0;
};

State* StateOf(::HWND w) { return reinterpret_cast<State*>(GetWindowLongPtrW(w, GWLP_USERDATA)); }

CDialog* DialogOf(::HWND w)
{
    const ::HWND parent = GetParent(w);
    return parent != nullptr ? static_cast<CDialog*>(GetPropW(parent, win32::kDialogProperty)) : nullptr;
}

CPoint PointOf(LPARAM lParam) { return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// A label as a screen reader says it: without the mnemonic's "(&K)" or "&"
// and without its closing colon.
std::string Spoken(std::string_view label)
{
    std::string text;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label.compare(i, 2, "(&") == 0 && i + 3 < label.size() && label[i + 3] == ')') {
            i += 3;
            continue;
        }
        if (label[i] != '&') text += label[i];
    }
    for (const std::string_view colon : {std::string_view(":"), std::string_view("\xEF\xBC\x9A")})
        if (text.size() >= colon.size() && text.compare(text.size() - colon.size(), colon.size(), colon) == 0)
            text.resize(text.size() - colon.size());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

void ChartArea::Name(::HWND dialog, const DialogTemplate& t)
{
    // The system's accessibility proxy names a window of a class it does not
    // know by its window text, which a chart area does not show.
    for (std::size_t i = 1; i < t.items.size(); ++i) {
        const DialogItem& item = t.items[i];
        const DialogItem& label = t.items[i - 1];
        if (item.cls != ControlClass::ChartArea || label.cls != ControlClass::Static ||
            (label.style & SS_NOPREFIX) != 0 || std::string_view(label.text).find('&') == std::string_view::npos)
            continue;
        if (const ::HWND chart = GetDlgItem(dialog, item.id))
            SetWindowTextW(chart, win32::Wide(Spoken(label.text)).c_str());
    }
}

bool ChartArea::Register()
{
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        // The whole of it is painted again when its size changes, as on Qt.
        c.style = CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = &ChartArea::Procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));  // an ordinal either way
        c.hbrBackground = nullptr;  // the dialog paints all of it
        c.lpszClassName = kClassName;
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

bool ChartArea::Is(::HWND window)
{
    wchar_t name[32] = {};
    return window != nullptr && GetClassNameW(window, name, 32) > 0 && lstrcmpW(name, kClassName) == 0;
}

LRESULT CALLBACK ChartArea::Procedure(::HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<State>();
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        state->cx = create->cx;
        state->cy = create->cy;
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
        return DefWindowProcW(w, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        delete StateOf(w);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        return DefWindowProcW(w, message, wParam, lParam);
    }
    State* state = StateOf(w);
    CDialog* d = DialogOf(w);  // null until the dialog's WM_INITDIALOG
    if (state == nullptr || d == nullptr) return DefWindowProcW(w, message, wParam, lParam);
    const int id = GetDlgCtrlID(w);
    switch (message) {
    case WM_GETDLGCODE: {
        // The arrows are the chart's, not the dialog's way through its
        // controls; Escape comes too, and goes on to Cancel when unused.
        LRESULT code = DLGC_WANTARROWS;
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) && key->wParam == VK_ESCAPE)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_PAINT: {
        Message msg = PlainMessage(WM_PAINT, id);
        d->SendControlMessage(msg);
        // A handler that painted nothing must not leave the paint pending.
        if (GetUpdateRect(w, nullptr, FALSE)) ValidateRect(w, nullptr);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // A click gives it the keyboard, through the dialog manager so that
        // the default button follows.
        if (GetFocus() != w) SendMessageW(GetParent(w), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
        SetCapture(w);  // a drag past its edge is still its own
        Message msg = MouseMessage(WM_LBUTTONDOWN, static_cast<UINT>(wParam) & kMouseFlags, PointOf(lParam), id);
        d->SendControlMessage(msg);
        return 0;
    }
    case WM_LBUTTONUP: {
        Message msg = MouseMessage(WM_LBUTTONUP, static_cast<UINT>(wParam) & kMouseFlags, PointOf(lParam), id);
        d->SendControlMessage(msg);
        if (GetCapture() == w) ReleaseCapture();
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!state->tracking) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = w;
            state->tracking = TrackMouseEvent(&track) != FALSE;
        }
        Message msg = MouseMessage(WM_MOUSEMOVE, static_cast<UINT>(wParam) & kMouseFlags, PointOf(lParam), id);
        d->SendControlMessage(msg);
        return 0;
    }
    case WM_MOUSELEAVE: {
        state->tracking = false;
        Message msg = PlainMessage(WM_MOUSELEAVE, id);
        d->SendControlMessage(msg);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // The system sends the wheel to the focus with the pointer's place on
        // the screen: the chart takes it where the pointer is over it, in its
        // own coordinates; elsewhere the dialog finds what is under it.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(w, &at);
        RECT client{};
        GetClientRect(w, &client);
        if (!PtInRect(&client, at)) return DefWindowProcW(w, message, wParam, lParam);
        Message msg = WheelMessage(LOWORD(wParam) & kMouseFlags, static_cast<short>(HIWORD(wParam)),
                                   CPoint{at.x, at.y}, id);
        d->SendControlMessage(msg);
        return 0;
    }
    case WM_KEYDOWN: {
        Message msg = KeyDownMessage(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam), id);
        if (!d->SendControlKey(msg) && wParam == VK_ESCAPE) {
            // As the dialog manager does with Escape.
            const ::HWND dialog = GetParent(w);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        }
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        Message msg = PlainMessage(message, id);
        d->SendControlMessage(msg);
        return 0;
    }
    case WM_SIZE: {
        const int cx = LOWORD(lParam);
        const int cy = HIWORD(lParam);
        if (cx == state->cx && cy == state->cy) return 0;
        state->cx = cx;
        state->cy = cy;
        Message msg = SizeMessage(static_cast<UINT>(wParam), cx, cy, id);
        d->SendControlMessage(msg);
        return 0;
    }
    default: return DefWindowProcW(w, message, wParam, lParam);
    }
}

}  // namespace velk
