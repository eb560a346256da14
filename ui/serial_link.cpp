// SPDX-License-Identifier: MIT
// The main window's serial channel: each operation is the board session's.
#include <cstdarg>

#include "ui/device_text.h"
#include "ui/sensor_dlg.h"

namespace velk {

int CSensorDlg::OpenPort(int port)
{
    const SessionError e = m_session.OpenPort(port, m_portMap);
    m_failure = e.ok() ? std::string() : FailureText(port, e, m_devices);
    return e.ok() ? 1 : 0;
}

void CSensorDlg::ConfigurePort() { m_session.ConfigurePort(); }

int CSensorDlg::ReadBytes(void* buffer, int count) { return m_session.ReadBytes(buffer, count); }

int CSensorDlg::WriteBytes(const void* buffer, int count) { return m_session.WriteBytes(buffer, count); }

char* CSensorDlg::ReadLine(char* buffer, int size) { return m_session.ReadLine(buffer, size); }

void CSensorDlg::ClosePort() { m_session.ClosePort(); }

void CSensorDlg::SendCommand(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_session.SendCommandV(format, args);  // nothing waits for an answer, so nothing looks at the result
    va_end(args);
}

}  // namespace velk
