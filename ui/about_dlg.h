// SPDX-License-Identifier: MIT
// The About box: template 100 with the version of the version record.
#pragma once

#include "platform/window.h"

namespace velk {

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    BOOL OnInitDialog() override;  // names the version

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

}  // namespace velk
