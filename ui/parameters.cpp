// SPDX-License-Identifier: MIT
// The sensor parameter set's commands and the LED slider.
#include <cstdio>

#include "ui/sensor_dlg.h"

namespace velk {

namespace {

constexpr int kSpinCount = 12;

// Up-down ranges in id order: CAP, INT, OFFSET, four of each.
struct SpinRange {
    int lower;
    int upper;
};
constexpr SpinRange kCapRange{0, 15};
constexpr SpinRange kIntRange{0, 1023};
constexpr SpinRange kOffsetRange{-128, 127};

constexpr SpinRange SpinRangeAt(int index)
{
    return index < 4 ? kCapRange : index < 8 ? kIntRange : kOffsetRange;
}

}  // namespace

void CSensorDlg::InitSpinRanges()
{
    for (int i = 0; i < kSpinCount; ++i) {
        const SpinRange range = SpinRangeAt(i);
        // Upper limit in the low word, lower limit (16-bit two's complement) in the high word.
        GetDlgItem(IDC_SPIN_CAP_RED + i)->SendMessage(UDM_SETRANGE, 0, MAKELPARAM(range.upper, range.lower));
    }
}

// A short line carries too few values to be applied: the session tells
// nobody, and only the received-data text shows it.
void CSensorDlg::HandleParameterLine(const char* line) { m_session.AcceptParameterLine(line); }

void CSensorDlg::ShowParameters(const ParameterLine& p)
{
    SetRegisters(p);
    UpdateData(FALSE);
}

void CSensorDlg::SetRegisters(const ParameterLine& p)
{
    m_capRed = p.cap.red;
    m_capGreen = p.cap.green;
    m_capBlue = p.cap.blue;
    m_capClear = p.cap.clear;
    m_intRed = p.integration.red;
    m_intGreen = p.integration.green;
    m_intBlue = p.integration.blue;
    m_intClear = p.integration.clear;
    m_offsetRed = p.offset.red;
    m_offsetGreen = p.offset.green;
    m_offsetBlue = p.offset.blue;
    m_offsetClear = p.offset.clear;
}

ParameterLine CSensorDlg::Registers() const
{
    return {Gains().cap, Gains().integration, {m_offsetRed, m_offsetGreen, m_offsetBlue, m_offsetClear}};
}

GainSettings CSensorDlg::Gains() const
{
    return {{m_capRed, m_capGreen, m_capBlue, m_capClear}, {m_intRed, m_intGreen, m_intBlue, m_intClear}};
}

void CSensorDlg::SetIntegration(const RegisterValues& integration)
{
    m_intRed = integration.red;
    m_intGreen = integration.green;
    m_intBlue = integration.blue;
    m_intClear = integration.clear;
}

void CSensorDlg::SetLedLevel(int level)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    SetDlgItemText(IDC_LED_LEVEL, text);
    m_session.SetLedLevel(level);  // 0 to 255 from the slider
}

// A refused box refuses the command: after its message the board and the
// members keep what they had, rather than taking the boxes before it.
bool CSensorDlg::TakeParameters()
{
    const ParameterLine registers = Registers();
    const int offsetMode = m_offsetMode;
    if (UpdateData(TRUE)) return true;
    SetRegisters(registers);
    m_offsetMode = offsetMode;
    return false;
}

BOOL CSensorDlg::WriteParameters()
{
    if (!TakeParameters()) return FALSE;
    m_session.WriteParameters(Gains());
    return TRUE;
}

void CSensorDlg::ApplyConditions(const MeasuringConditions& c, bool withGains)
{
    m_ledSlider.SendMessage(TBM_SETPOS, TRUE, c.ledLevel);
    SetLedLevel(c.ledLevel);
    m_offsetMode = c.offsetMode ? 1 : 0;
    CDataExchange show(this, FALSE);
    DDX_Check(&show, IDC_OFFSET_MODE, m_offsetMode);
    m_session.SetOffsetMode(c.offsetMode);
    if (!withGains) return;
    ShowParameters({c.gains.cap, c.gains.integration, {}});
    m_session.WriteParameters(c.gains);
}

BOOL CSensorDlg::RequestParameters()
{
    m_session.RequestParameters();  // the "$ADR" answer comes in through the polling
    return TRUE;
}

void CSensorDlg::OnSetParameters() { WriteParameters(); }

void CSensorDlg::OnReadParameters() { RequestParameters(); }

void CSensorDlg::OnSensorReset()
{
    m_offsetMode = 0;
    ShowParameters({kResetGains.cap, kResetGains.integration, {}});

    // The controls now hold exactly the members, all in range: the exchange
    // back that the Set button would make changes nothing, so the session
    // sends the reset's frames from the same values.
    m_session.ResetSensor();
}

void CSensorDlg::OnOffsetMode()
{
    const int before = m_offsetMode;
    m_offsetMode = m_offsetMode == 0 ? 1 : 0;
    if (!TakeParameters()) {
        // The click is refused with the box: the check box shows the board's
        // mode again.
        m_offsetMode = before;
        CDataExchange show(this, FALSE);
        DDX_Check(&show, IDC_OFFSET_MODE, m_offsetMode);
        return;
    }
    m_session.SetOffsetMode(m_offsetMode != 0);
}

void CSensorDlg::OnLedReleased(NMHDR* /*pNMHDR*/, LRESULT* pResult)
{
    UpdateData(TRUE);
    SetLedLevel(static_cast<int>(m_ledSlider.SendMessage(TBM_GETPOS)));
    *pResult = 0;
}

// The slider is the window's only horizontally scrolling control: every scroll
// code sends the level, whatever it is.
void CSensorDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    UpdateData(TRUE);
    SetLedLevel(static_cast<int>(m_ledSlider.SendMessage(TBM_GETPOS)));
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

}  // namespace velk
