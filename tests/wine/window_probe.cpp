// SPDX-License-Identifier: MIT
// velk-window-probe.exe: what another program's top-level window shows, as
// the system knows it, for a test that drives that program by mouse and keys.
//   velk-window-probe TITLE
// On standard output, one line each:
//   window <clientLeft> <clientTop> <clientWidth> <clientHeight>   (screen pixels)
//   control <id> <left> <top> <right> <bottom> <text as UTF-8 in hex, or ->
// for every child window of the window titled exactly TITLE, then
//   focus <id of the control with the keyboard focus, 0 for none>
// then for each tooltip of the window's program that is showing
//   tooltip <its text as UTF-8 in hex>
// and, before the controls, for a dialog of the window layer
//   font <face of the dialog's font as UTF-8 in hex> <1 when the face has the Japanese character set, else 0>
// Status 1 when there is no such window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// WM_GETTEXT, which the system carries across processes (GetWindowTextW
// does not ask a control of another process).
std::wstring TextOf(HWND w)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return {};
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

std::string Hex(const std::string& text)
{
    if (text.empty()) return "-";
    std::string out;
    char digits[3];
    for (const char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// A tooltip window answers WM_GETTEXT with the text it shows.
BOOL CALLBACK PrintToolTip(HWND w, LPARAM process)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[32] = {};
    if (owner != static_cast<DWORD>(process) || !IsWindowVisible(w) || GetClassNameW(w, cls, 32) == 0 ||
        lstrcmpiW(cls, TOOLTIPS_CLASSW) != 0)
        return TRUE;
    std::printf("tooltip %s\n", Hex(Utf8(TextOf(w))).c_str());
    return TRUE;
}

BOOL CALLBACK PrintControl(HWND w, LPARAM)
{
    RECT r{};
    GetWindowRect(w, &r);
    const std::string text = Utf8(TextOf(w));
    std::printf("control %d %ld %ld %ld %ld ", GetDlgCtrlID(w), r.left, r.top, r.right, r.bottom);
    if (text.empty()) std::printf("-");
    for (const char c : text) std::printf("%02x", static_cast<unsigned char>(c));
    std::printf("\n");
    return TRUE;
}

}  // namespace

int main()
{
    // The title is Japanese: taken as the system gives it, not through the
    // ANSI code page.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2) {
        std::fprintf(stderr, "usage: velk-window-probe TITLE\n");
        return 2;
    }
    const HWND window = FindWindowW(nullptr, argv[1]);
    LocalFree(argv);
    if (window == nullptr) {
        std::fprintf(stderr, "no window of that title\n");
        return 1;
    }
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT client{};
    GetClientRect(window, &client);
    std::printf("window %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    // The face of the dialog's font, as the window layer names it in a
    // property (Wine answers no WM_GETFONT from another process), and
    // whether that face has the Japanese character set.
    const auto atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(GetPropW(window, L"velk.DialogFace")));
    wchar_t face[LF_FACESIZE] = {};
    if (atom != 0 && GlobalGetAtomNameW(atom, face, LF_FACESIZE) > 0) {
        LOGFONTW query{};
        query.lfCharSet = SHIFTJIS_CHARSET;
        lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
        bool japanese = false;
        const HDC dc = CreateCompatibleDC(nullptr);
        EnumFontFamiliesExW(dc, &query, &NoteFace, reinterpret_cast<LPARAM>(&japanese), 0);
        DeleteDC(dc);
        std::printf("font %s %d\n", Hex(Utf8(face)).c_str(), japanese ? 1 : 0);
    }
    EnumChildWindows(window, PrintControl, 0);
    // The focus of the window's thread, which another process can only ask for.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    const HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) ? thread.hwndFocus : nullptr;
    std::printf("focus %d\n", focus != nullptr && IsChild(window, focus) ? GetDlgCtrlID(focus) : 0);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    EnumWindows(PrintToolTip, static_cast<LPARAM>(process));
    return 0;
}
