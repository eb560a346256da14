// SPDX-License-Identifier: MIT
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win32/common_controls_win32.h"
#include "platform/win32/win32_api.h"

#include <filesystem>

namespace velk {

namespace {
CWinApp* g_app = nullptr;

std::filesystem::path ExecutablePath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path);
}
}  // namespace

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return FALSE; }

bool CWinApp::OnCmdMsg(Message& /*msg*/) { return false; }

void CWinApp::OnHelp()
{
    // The program ships no help file, so starting help fails, as it does
    // wherever the file is missing.
    AfxMessageBox(LoadString(AFX_IDP_FAILED_TO_LAUNCH_HELP).c_str());
}

// The version record of the executable (res/velk_win32.rc.in) says it there.
void CWinApp::SetVersionInfo(const std::string& /*version*/, const std::string& /*desktopFileName*/) {}

CWinApp* AfxGetApp() { return g_app; }

std::string AfxGetAppName()
{
    if (g_app != nullptr && !g_app->m_pszAppName.empty()) return g_app->m_pszAppName;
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

}  // namespace velk
