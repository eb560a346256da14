// SPDX-License-Identifier: MIT
// What the application object is on every system: the one instance, and the
// defaults a program's class overrides.
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace velk {

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return FALSE; }

bool CWinApp::OnCmdMsg(Message& /*msg*/) { return false; }

void CWinApp::OnHelp()
{
    // Help would open m_pszHelpFilePath at the context of the dialog that has
    // the focus. The program ships no help file, so starting help fails, as
    // it does wherever the file is missing.
    AfxMessageBox(LoadString(AFX_IDP_FAILED_TO_LAUNCH_HELP).c_str());
}

CWinApp* AfxGetApp() { return g_app; }

}  // namespace velk
