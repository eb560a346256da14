// SPDX-License-Identifier: MIT
#include "platform/data_exchange.h"
#include "platform/qt/handles.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <cstdio>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/text_exchange.h"

namespace velk {

void CDataExchange::Fail(int id)
{
    // Marks the exchange failed; later DDX calls see Failed() and return without touching their
    // controls.
    failed_ = true;
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    if (control == nullptr) return;
    control->SetFocus();
    // An edit's whole text is selected so the user can retype the rejected value at once.
    if (auto* edit = qobject_cast<QLineEdit*>(Widget(*control))) edit->selectAll();
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    if (pDX->Failed()) return;
    CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id);
    auto* button = item != nullptr ? qobject_cast<QAbstractButton*>(Widget(*item)) : nullptr;
    if (button == nullptr) return;
    // Saving reads the button into `value` as 0 or 1, and loading checks it for any nonzero value.
    // An id that is not a button leaves `value` as it was.
    if (pDX->m_bSaveAndValidate) value = button->isChecked() ? 1 : 0;
    else button->setChecked(value != 0);
}

}  // namespace velk
