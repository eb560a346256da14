// SPDX-License-Identifier: MIT
// The connection lifecycle: connect on the chosen port or find the board,
// poll one line per tick, close on request or on link loss.
#include <string>

#include "sensor/detection.h"
#include "settings/profile.h"
#include "ui/device_text.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollPeriodMs = 50;
constexpr UINT_PTR kConnectAtStartTimer = 2;
constexpr int kAutoDetect = 0;

// The controls that are enabled exactly while connected, in the order they change.
constexpr int kConnectedControls[] = {IDC_DISCONNECT,    IDC_SET_PARAMETERS, IDC_READ_PARAMETERS,
                                      IDC_WHITE_BALANCE, IDC_SENSOR_RESET,   IDC_OFFSET_MODE};

// The enable set: Connect first, then the connected controls one after another.
void ShowLinkState(CDialog& dlg, BOOL connected)
{
    dlg.GetDlgItem(IDC_CONNECT)->EnableWindow(!connected);
    for (int id : kConnectedControls) dlg.GetDlgItem(id)->EnableWindow(connected);
}

}  // namespace

void CSensorDlg::OnConnect()
{
    UpdateData(TRUE);

    // A [Ports] mapping edited since the window opened counts from this connect on.
    m_portMap = PortMap(Profile(ProfilePath(AfxGetAppName())));
    OnPortSelChange();
    MarkPorts();

    const int index = static_cast<int>(m_portSelector.SendMessage(CB_GETCURSEL));
    if (index == kAutoDetect) {
        m_failure.clear();
        const Detection found = DetectBoard(m_session, m_portMap);
        if (found.port == 0) {
            std::string report;
            for (const PortFailure& f : found.failures) report += FailureText(f.port, f.error, m_devices) + "\n";
            if (report.empty()) report = "COM1 から COM255 までに、ｵｰﾌﾟﾝできるﾃﾞﾊﾞｲｽのあるﾎﾟｰﾄはありません。\n";
            MessageBox("VELKセンサボードが見つかりません", "自動認識", MB_ICONINFORMATION, report);
            return;
        }
        SetTimer(kPollTimer, kPollPeriodMs);
        ShowAnsweringPort(found.port);
    } else if (index >= kFirstPort && index <= kLastPort) {
        if (!OpenDevice(index)) {
            MessageBox("ﾃﾞﾊﾞｲｽがｵｰﾌﾟﾝできません", "ﾃﾞﾊﾞｲｽｴﾗｰ", MB_ICONWARNING, m_failure + "\n");
            return;
        }
    } else {
        return;  // no selection
    }

    ShowLinkState(*this, TRUE);
    SetLedLevel(static_cast<int>(m_ledSlider.SendMessage(TBM_GETPOS)));
}

BOOL CSensorDlg::OpenDevice(int port)
{
    m_failure.clear();
    const SessionError e = m_session.Connect(port, m_portMap);
    if (!e.ok()) {
        m_failure = FailureText(port, e, m_devices);
        return FALSE;
    }
    SetTimer(kPollTimer, kPollPeriodMs);
    return TRUE;
}

BOOL CSensorDlg::CloseDevice() { return m_session.Stop() ? TRUE : FALSE; }

void CSensorDlg::OnDisconnect()
{
    KillTimer(kPollTimer);
    if (CloseDevice()) ShowLinkState(*this, FALSE);
}

// --connect: the timer fires once the modal loop runs, with the window shown,
// so that a box about a port that cannot be opened has its window.
void CSensorDlg::ConnectAtStart()
{
    if (m_connectAtStart) SetTimer(kConnectAtStartTimer, 0);
}

void CSensorDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kConnectAtStartTimer) {
        KillTimer(kConnectAtStartTimer);
        m_connectAtStart = false;
        OnConnect();
        return;
    }
    // The line, a reading, a parameter line or the loss of the link come back
    // through the session's observers (ui/sensor_dlg.cpp).
    m_session.Poll();
    // A tick that had to wait for its line starts the next period when the
    // line came: the next line is then usually waiting when the tick fires,
    // and the window wakes once per line instead of for the tick and again
    // for the line. The period stays 50 ms; only its phase is chosen.
    if (m_session.LastPollWaited() && m_session.IsOpen()) SetTimer(kPollTimer, kPollPeriodMs);
    CDialog::OnTimer(nIDEvent);
}

// The session has sent "$ACT" and released the port. Silent: the last line
// shown stays.
void CSensorDlg::OnLinkLost()
{
    KillTimer(kPollTimer);
    ShowLinkState(*this, FALSE);
    m_history.MarkGap();
    m_tools->OnDevicesChanged();  // the port map: its port is no longer in use
}

}  // namespace velk
