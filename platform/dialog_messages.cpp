// SPDX-License-Identifier: MIT
// A dialog's messages: through the derived class's message map first, then
// the default handling.
#include "platform/application.h"
#include "platform/dialog.h"

namespace velk {

LRESULT CDialog::SendWindowMessage(Message& msg)
{
    if (!OnWindowMessage(msg)) DefaultMessage(msg);
    return msg.message == WM_QUERYDRAGICON ? 0 : msg.result;
}

bool CDialog::OnWindowMessage(Message& /*msg*/) { return false; }

void CDialog::DefaultMessage(Message& msg)
{
    switch (msg.message) {
    case WM_COMMAND:
        if (msg.code == BN_CLICKED && msg.id == IDOK) OnOK();
        else if (msg.code == BN_CLICKED && msg.id == IDCANCEL) OnCancel();
        else if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(msg);  // e.g. the Help command
        break;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(msg.wParam), msg.lParam); break;
    default: break;
    }
}

void CDialog::OnSysCommand(UINT id, LPARAM /*lParam*/)
{
    if ((id & 0xFFF0) == SC_CLOSE) {
        Message msg = CommandMessage(IDCANCEL);
        SendWindowMessage(msg);
    }
}

void CDialog::OnTimer(UINT_PTR /*id*/) {}

void CDialog::OnDestroy() {}

void CDialog::OnHScroll(UINT /*code*/, UINT /*pos*/, CScrollBar* /*scrollBar*/) {}

void CDialog::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}

void CDialog::OnKeyDown(UINT /*nChar*/, UINT /*nRepCnt*/, UINT /*nFlags*/) { keyPassedOn_ = true; }

bool CDialog::SendControlMessage(Message& msg) { return OnWindowMessage(msg); }

bool CDialog::SendControlKey(Message& msg)
{
    keyPassedOn_ = false;
    const bool handled = OnWindowMessage(msg);
    const bool used = handled && !keyPassedOn_;
    keyPassedOn_ = false;
    return used;
}

}  // namespace velk
