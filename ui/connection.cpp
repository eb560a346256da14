// SPDX-License-Identifier: MIT
// The connection lifecycle: connect on the chosen port or find the board,
// poll one line per tick, close on request or on link loss.
#include <chrono>
#include <string>

#include "sensor/detection.h"
#include "settings/profile.h"
#include "ui/device_text.h"
#include "ui/sensor_dlg.h"

namespace velk {

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollPeriodMs = 50;
using Clock = std::chrono::steady_clock;
constexpr auto kPollPeriod = std::chrono::milliseconds(kPollPeriodMs);
// A line this little before its tick is taken at once: less than a timer's
// own slack.
constexpr auto kEarlyLine = std::chrono::milliseconds(2);
constexpr UINT_PTR kConnectAtStartTimer = 2;
constexpr int kAutoDetect = 0;

// The controls that are enabled exactly while connected, in the order they change.
constexpr int kConnectedControls[] = {IDC_DISCONNECT,    IDC_SET_PARAMETERS, IDC_READ_PARAMETERS,
                                      IDC_WHITE_BALANCE, IDC_SENSOR_RESET,   IDC_OFFSET_MODE};

// The enable set: Connect first, then the connected controls one after another.
// The button that held the focus hands it to its counterpart: a disabled
// control keeps the keyboard dead on Windows, and on Qt the focus would fall
// into the next edit box, whose caret then blinks for as long as the link lasts.
void ShowLinkState(CDialog& dlg, BOOL connected)
{
    CWnd* const leaving = dlg.GetDlgItem(connected ? IDC_CONNECT : IDC_DISCONNECT);
    const BOOL handOver = leaving->HasFocus();
    dlg.GetDlgItem(IDC_CONNECT)->EnableWindow(!connected);
    for (int id : kConnectedControls) dlg.GetDlgItem(id)->EnableWindow(connected);
    if (handOver) dlg.GetDlgItem(connected ? IDC_DISCONNECT : IDC_CONNECT)->SetFocus();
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
        StartPolling();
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
    StartPolling();
    return TRUE;
}

BOOL CSensorDlg::CloseDevice() { return m_session.Stop() ? TRUE : FALSE; }

void CSensorDlg::OnDisconnect()
{
    StopPolling();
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
    if (nIDEvent == kPollTimer) PollTick();
    CDialog::OnTimer(nIDEvent);
}

void CSensorDlg::StartPolling()
{
    m_tickDue = Clock::now() + kPollPeriod;
    m_pollTimerMs = kPollPeriodMs;
    SetTimer(kPollTimer, kPollPeriodMs);
}

void CSensorDlg::StopPolling()
{
    KillTimer(kPollTimer);
    StopAwaitingLine();
}

// One tick: one line. The line, a reading, a parameter line or the loss of
// the link come back through the session's observers (ui/sensor_dlg.cpp).
void CSensorDlg::PollTick()
{
    const bool awaited = m_awaitedPort >= 0;
    const Clock::time_point due = m_tickDue;
    ReadInterrupt interrupt;
    if (awaited) interrupt.begun = due;  // the tick came due while its line was awaited
    m_session.Poll(interrupt);
    if (!m_session.IsOpen()) return;  // the link was lost: polling has stopped

    // A tick that had to wait for its line starts the next period when the
    // line came: the next line is then usually waiting when the tick fires.
    // The period stays 50 ms; only its phase is chosen.
    const Clock::time_point now = Clock::now();
    const bool waited = m_session.LastPollWaited() || (awaited && now > due);
    if (waited || awaited || m_pollTimerMs != kPollPeriodMs) {
        m_tickDue = now + kPollPeriod;
        m_pollTimerMs = kPollPeriodMs;
        SetTimer(kPollTimer, kPollPeriodMs);
    }
    if (waited)
        AwaitLine();
    else
        StopAwaitingLine();
}

// A board slower than the timer: the next tick would only start to wait for
// its line, so the window sleeps until the line comes, and the tick that
// came due meanwhile reads it then, with its attempts counted from when it
// came due. One wake-up per line instead of two. Where the port cannot be
// watched, the timer's tick waits, as it always did.
void CSensorDlg::AwaitLine()
{
    const int fd = m_session.NextByteDescriptor();
    if (fd < 0) {  // the next line is already here, or nothing can be watched
        StopAwaitingLine();
        return;
    }
    // The watch of the last line serves the next (setting one up costs the
    // event loop a round of its own).
    if (fd != m_awaitedPort) {
        StopAwaitingLine();
        if (!WatchReadable(fd, [this] { OnLineArriving(); })) return;
        m_awaitedPort = fd;
    }
    // Should no byte come, the tick still ends when the line reader's
    // attempts would have, the last one being the tick's own read.
    const auto lastAttempt = kPollPeriod + kLineDeadline - kReadTimeout;
    m_pollTimerMs = static_cast<UINT>(lastAttempt.count());
    SetTimer(kPollTimer, m_pollTimerMs);
}

void CSensorDlg::StopAwaitingLine()
{
    if (m_awaitedPort < 0) return;
    StopWatching(m_awaitedPort);
    m_awaitedPort = -1;
}

void CSensorDlg::OnLineArriving()
{
    if (m_awaitedPort < 0) return;
    const Clock::time_point now = Clock::now();
    if (now + kEarlyLine >= m_tickDue) {
        PollTick();
        return;
    }
    // Before its tick: the line waits for it, one line per tick.
    StopAwaitingLine();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_tickDue - now);
    m_pollTimerMs = static_cast<UINT>(left.count());
    SetTimer(kPollTimer, m_pollTimerMs);
}

// The session has sent "$ACT" and released the port. Silent: the last line
// shown stays.
void CSensorDlg::OnLinkLost()
{
    StopPolling();
    ShowLinkState(*this, FALSE);
    m_history.MarkGap();
    m_tools->OnDevicesChanged();  // the port map: its port is no longer in use
}

}  // namespace velk
