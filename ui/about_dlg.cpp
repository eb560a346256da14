// SPDX-License-Identifier: MIT
#include "ui/about_dlg.h"

#include <string>

#include "res/resource.h"
#include "res/version.h"

namespace velk {

// No parent: the framework makes the main window its owner.
CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const std::string text = std::string("velk ﾊﾞｰｼﾞｮﾝ ") + kVersionRecord.fileVersion;
    SetDlgItemText(IDC_ABOUT_VERSION, text.c_str());
    return TRUE;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

}  // namespace velk
