// SPDX-License-Identifier: MIT
// The data exchange of numbers and the attaching of controls, on the
// interface alone; each implementation does the check boxes and the failure.
#include "platform/data_exchange.h"

#include <cstdio>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/text_exchange.h"

namespace velk {

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // An object already attached is skipped, so the DDX_Control of each later UpdateData pass
    // neither re-attaches it nor records it twice.
    if (pDX->Failed() || control.m_hWnd != nullptr) return;
    if (CWnd* item = pDX->m_pDlgWnd->GetDlgItem(id)) {
        control.Attach(item->m_hWnd);
        // It is recorded so that DestroyWindow and the destructor can detach it before the window
        // goes.
        pDX->m_pDlgWnd->attached_.push_back(&control);
    }
}

namespace {

// The id becomes m_idLastControl before the direction is chosen, so a DDV_ check that follows
// fails at this box. The text is parsed into a temporary, so a failed parse leaves `value` as it
// was.
template <class T, class Parse>
void ExchangeNumber(CDataExchange* pDX, int id, T& value, const char* format, Parse parse, const char* message)
{
    if (pDX->Failed()) return;
    CWnd* edit = pDX->m_pDlgWnd->GetDlgItem(id);
    if (edit == nullptr) return;
    pDX->m_idLastControl = id;
    if (pDX->m_bSaveAndValidate) {
        T parsed{};
        if (!parse(edit->GetWindowText(), &parsed)) {
            AfxMessageBox(message, MB_ICONEXCLAMATION);
            pDX->Fail(id);
            return;
        }
        value = parsed;
    } else {
        // 32 bytes hold any 32-bit number in decimal: at most 11 characters with the sign.
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        edit->SetWindowText(text);
    }
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, std::uint32_t& value)
{
    ExchangeNumber(pDX, id, value, "%u", ParseUnsignedText, kParseUnsignedMessage);
}

void DDX_Text(CDataExchange* pDX, int id, std::int32_t& value)
{
    ExchangeNumber(pDX, id, value, "%d", ParseSignedText, kParseSignedMessage);
}

void DDV_MinMaxUInt(CDataExchange* pDX, std::uint32_t value, std::uint32_t lower, std::uint32_t upper)
{
    // This checks only when reading from the controls. For example, lower 0 and upper 15 with
    // value 16 shows the range message and fails at the box exchanged last.
    if (pDX->Failed() || !pDX->m_bSaveAndValidate || (value >= lower && value <= upper)) return;
    AfxMessageBox(RangeMessage(lower, upper).c_str(), MB_ICONEXCLAMATION);
    pDX->Fail(pDX->m_idLastControl);
}

}  // namespace velk
