// SPDX-License-Identifier: MIT
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/win32_api.h"

#include <shellapi.h>

#include <filesystem>

namespace velk {

namespace {

std::filesystem::path ExecutablePath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path);
}
}  // namespace

// The version record of the executable (res/velk_win32.rc.in) says it there.
void CWinApp::SetVersionInfo(const std::string& /*version*/, const std::string& /*desktopFileName*/) {}

std::string AfxGetAppName()
{
    if (const CWinApp* app = AfxGetApp(); app != nullptr && !app->m_pszAppName.empty()) return app->m_pszAppName;
    return win32::Utf8(ExecutablePath().stem().wstring());
}

// The close box and the end of the session reach the main window through the
// system itself (WM_SYSCOMMAND SC_CLOSE, WM_ENDSESSION): no signals here.
int AfxWinMain(int /*argc*/, char** /*argv*/)
{
    CWinApp* winApp = AfxGetApp();
    if (winApp == nullptr) return 0;
    const std::filesystem::path exe = ExecutablePath();
    if (winApp->m_pszAppName.empty()) winApp->m_pszAppName = win32::Utf8(exe.stem().wstring());
    winApp->m_pszHelpFilePath = win32::Utf8(std::filesystem::path(exe).replace_extension(L".HLP").wstring());
    win32::InitDialogControls();
    winApp->InitInstance();
    return 0;
}

std::vector<std::string> AfxCommandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

// UTF-16 to a console, the UTF-8 bytes to a file or a pipe; false when the
// handle leads nowhere (a program with windows started without redirection
// has no standard handles, or ones that are not its own).
bool WriteToHandle(HANDLE handle, const std::string& text)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN) return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = win32::Wide(text);
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

}  // namespace

void AfxWriteCommandLineAnswer(const std::string& out, const std::string& err)
{
    std::string unsent;
    if (!out.empty() && !WriteToHandle(GetStdHandle(STD_OUTPUT_HANDLE), out)) unsent += out;
    if (!err.empty() && !WriteToHandle(GetStdHandle(STD_ERROR_HANDLE), err)) unsent += err;
    if (unsent.empty()) return;
    // Started from a console: the text goes there, after the prompt that the
    // console has shown already (it does not wait for a program with windows).
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = WriteToHandle(console, "\n" + unsent);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return;
    }
    MessageBoxW(nullptr, win32::Wide(unsent).c_str(), win32::Wide(AfxGetAppName()).c_str(),
                MB_OK | (err.empty() ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace velk
