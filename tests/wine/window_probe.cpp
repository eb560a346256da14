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
// and for each report list among the controls, one line a cell:
//   item <id> <row> <column> <text as UTF-8 in hex, or ->
// and, before the controls, for a dialog of the window layer
//   font <face of the dialog's font as UTF-8 in hex> <1 when the face has the Japanese character set, else 0>
// Status 1 when there is no such window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// A list view's cells. LVM_GETITEMTEXT takes a pointer, which the system
// does not carry across processes: the item and its buffer are placed in the
// list's own process.
void PrintListItems(HWND list)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) return;
    constexpr int kChars = 256;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT,
                                  PAGE_READWRITE);
    if (remote != nullptr) {
        auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(LVITEMW));
        const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        const int columns = header != nullptr ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = remoteText;
                item.cchTextMax = kChars;
                SIZE_T done = 0;
                if (!WriteProcessMemory(process, remote, &item, sizeof item, &done)) continue;
                const auto length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                                 reinterpret_cast<LPARAM>(remote));
                std::vector<wchar_t> text(static_cast<std::size_t>(kChars), L'\0');
                if (!ReadProcessMemory(process, remoteText, text.data(), text.size() * sizeof(wchar_t), &done)) continue;
                const auto chars = static_cast<std::size_t>(std::max<LRESULT>(0, length));
                const std::string cell = Utf8(std::wstring(text.data(), std::min(chars, text.size())));
                std::printf("item %d %d %d %s\n", GetDlgCtrlID(list), row, column, Hex(cell).c_str());
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
}

std::vector<HWND> lists;

BOOL CALLBACK PrintControl(HWND w, LPARAM)
{
    wchar_t className[64]{};
    GetClassNameW(w, className, 64);
    if (lstrcmpiW(className, WC_LISTVIEWW) == 0) lists.push_back(w);
    RECT r{};
    GetWindowRect(w, &r);
    const std::string text = Utf8(TextOf(w));
    std::printf("control %d %ld %ld %ld %ld %s\n", GetDlgCtrlID(w), r.left, r.top, r.right, r.bottom, Hex(text).c_str());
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
    for (const HWND list : lists) PrintListItems(list);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    EnumWindows(PrintToolTip, static_cast<LPARAM>(process));
    return 0;
}
