// SPDX-License-Identifier: MIT
// The data exchange between a dialog's controls and its members.
#pragma once

#include <cstdint>

#include "platform/cwnd.h"
#include "platform/win_defs.h"

namespace velk {

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog* const m_pDlgWnd;
    const BOOL m_bSaveAndValidate;  // TRUE: from the controls into the members

    // The edit box exchanged last: the one a DDV_ check that follows it
    // speaks of.
    int m_idLastControl = 0;

    // Once a field has failed, every later exchange of this pass does nothing.
    bool Failed() const { return failed_; }
    // The validation failure of edit box `id`: focus to it with its whole text
    // selected, and the exchange stops.
    void Fail(int id);

private:
    bool failed_ = false;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// "%u" both ways; from the control a text that is not a number in range shows
// "正の整数を入力してください。".
void DDX_Text(CDataExchange* pDX, int id, std::uint32_t& value);
// "%d" both ways; failure message "整数を入力してください。".
void DDX_Text(CDataExchange* pDX, int id, std::int32_t& value);
// From the control only, after the DDX_Text of the same member: a number
// outside lower..upper shows the range message ("0 から 15 までの整数を入力
// してください。") and fails the exchange at that box. The member already holds
// the number, as the framework leaves it.
void DDV_MinMaxUInt(CDataExchange* pDX, std::uint32_t value, std::uint32_t lower, std::uint32_t upper);
// Unchecked 0, checked 1.
void DDX_Check(CDataExchange* pDX, int id, int& value);

}  // namespace velk
