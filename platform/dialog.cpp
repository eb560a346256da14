// SPDX-License-Identifier: MIT
#include "platform/dialog.h"

#include <QEventLoop>

#include "platform/application.h"
#include "platform/dialog_window.h"
#include "platform/message_box.h"

namespace velk {

// Nothing is built here; the window comes with Create or DoModal.
CDialog::CDialog(int templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

// Timers are killed while the window still exists. Controls are detached before the window is
// reset, so no control object keeps a pointer into it.
CDialog::~CDialog()
{
    // A window still open here ends without WM_DESTROY: the derived part that
    // would handle it is gone already.
    for (auto& [id, qtId] : timers_)
        if (window_) window_->killTimer(qtId);
    timers_.clear();
    for (CWnd* c : attached_) c->Detach();
    items_.clear();
    systemMenu_.reset();
    m_hWnd = nullptr;
    window_.reset();
}

BOOL CDialog::Create() { return Build(false); }

int CDialog::DoModal()
{
    if (!Build(true)) return -1;
    // OnInitDialog, run inside Build, may already have called EndDialog, and then no loop is
    // entered. loop_ is cleared after exec so a later EndDialog does not reach a loop that is
    // gone.
    if (!ended_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
    }
    DestroyWindow();
    return result_;
}

// This does not destroy the window. A modal dialog's loop is left and DoModal destroys it; a
// modeless one is only hidden.
void CDialog::EndDialog(int result)
{
    result_ = result;
    ended_ = true;
    if (window_) window_->hide();
    if (loop_ != nullptr) loop_->exit(0);
}

// A second call returns at once, since window_ was reset by the first.
void CDialog::DestroyWindow()
{
    if (!window_) return;
    Message msg;
    msg.message = WM_DESTROY;
    SendWindowMessage(msg);  // the controls are still there
    for (auto& [id, qtId] : timers_) window_->killTimer(qtId);
    timers_.clear();
    for (CWnd* c : attached_) c->Detach();
    attached_.clear();
    items_.clear();
    systemMenu_.reset();
    m_hWnd = nullptr;
    window_.reset();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed exchange leaves the dialog open, with focus already moved to the failing box by
    // Fail.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // Each pass gets a fresh CDataExchange, so a failure does not carry into the next UpdateData.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

// This is a linear search that answers the first item with that id.
CWnd* CDialog::GetDlgItem(int id) const
{
    for (const auto& item : items_)
        if (item.id == id) return item.wnd.get();
    return nullptr;
}

void CDialog::SetDlgItemText(int id, const char* text)
{
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

std::string CDialog::GetDlgItemText(int id) const
{
    CWnd* item = GetDlgItem(id);
    return item != nullptr ? item->GetWindowText() : std::string();
}

int CDialog::GetDlgItemText(int id, char* buffer, int maxCount) const
{
    CWnd* item = GetDlgItem(id);
    if (item != nullptr) return item->GetWindowText(buffer, maxCount);
    // An unknown id still leaves an empty string in a usable buffer.
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
}

int CDialog::MessageBox(const char* text, const char* caption, UINT type, const std::string& detail)
{
    MessageBoxRequest request;
    // m_hWnd is null before the window is built, and the box then has no owner.
    request.owner = m_hWnd;
    request.text = text != nullptr ? text : "";
    request.caption = caption != nullptr ? caption : AfxGetAppName();
    request.detail = detail;
    request.type = type;
    return ShowMessageBox(request);
}

void CDialog::SetIcon(const HICON& icon, BOOL /*bigIcon*/)
{
    // Qt picks the size it needs from one icon.
    if (window_) window_->setWindowIcon(icon);
}

BOOL CDialog::IsIconic() const { return window_ && window_->isMinimized() ? TRUE : FALSE; }

// This answers null until the window is built and again after DestroyWindow resets it.
CMenu* CDialog::GetSystemMenu(BOOL /*revert*/) { return window_ ? systemMenu_.get() : nullptr; }

}  // namespace velk
