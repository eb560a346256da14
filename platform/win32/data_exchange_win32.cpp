// SPDX-License-Identifier: MIT
#include "platform/data_exchange.h"
#include "platform/dialog.h"
#include "platform/win32/win32_api.h"

namespace velk {

// After recording the failure, the focus moves to the control and EM_SETSEL 0, -1 selects all its
// text. A missing control leaves only the flag set.
void CDataExchange::Fail(int id)
{
    failed_ = true;
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr) return;
    control->SetFocus();
    SendMessageW(win32::Native(control->m_hWnd), EM_SETSEL, 0, -1);
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    // Once a failure has been recorded, every later check exchange does nothing.
    if (pDX->Failed()) return;
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id);
    if (item == nullptr) return;
    const ::HWND button = win32::Native(item->m_hWnd);
    // Saving maps only BST_CHECKED to 1, so an indeterminate box reads 0. Loading checks the box
    // for any nonzero value.
    if (pDX->m_bSaveAndValidate) value = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    else SendMessageW(button, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace velk
