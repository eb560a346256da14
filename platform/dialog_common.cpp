// SPDX-License-Identifier: MIT
// What of a dialog needs no toolkit: the exchange around OK and Cancel, its
// controls by id and its message boxes.
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"

namespace velk {

BOOL CDialog::OnInitDialog()
{
    // This is the first exchange, from the members into the controls.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // When a field fails, the dialog stays open and EndDialog is not reached.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    // A new exchange per call starts unfailed, so a failure never carries over between passes.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

CWnd* CDialog::GetDlgItem(int id) const
{
    // The first item with a matching id wins; the search is linear over items_.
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
    // Without such a control a usable buffer still gets "", and the answer is 0.
    CWnd* item = GetDlgItem(id);
    if (item != nullptr) return item->GetWindowText(buffer, maxCount);
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
}

int CDialog::MessageBox(const char* text, const char* caption, UINT type, const std::string& detail)
{
    MessageBoxRequest request;
    // The owner is null while the window is not built. A null caption falls back to the
    // application's name.
    request.owner = m_hWnd;
    request.text = text != nullptr ? text : "";
    request.caption = caption != nullptr ? caption : AfxGetAppName();
    request.detail = detail;
    request.type = type;
    return ShowMessageBox(request);
}

}  // namespace velk
