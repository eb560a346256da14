// SPDX-License-Identifier: MIT
// The stop requests of a Windows console (Ctrl+C, Ctrl+Break, the console
// closing) as a pipe that becomes readable: the same one stop path as the
// signals on Linux. The system calls the handler on a thread of its own.
#include "cli/signals.h"

#include <windows.h>

#include <atomic>
#include <fcntl.h>
#include <io.h>

namespace velk::cli {

namespace {

std::atomic<int> writeEnd{-1};
std::atomic<long> firstEvent{-1};

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        long none = -1;
        firstEvent.compare_exchange_strong(none, static_cast<long>(event));
        const int fd = writeEnd.load();
        if (fd >= 0) (void)::_write(fd, "s", 1);
        if (event == CTRL_CLOSE_EVENT) {
            // The system ends the process once this returns: give the stop
            // path a moment to send the board its stop and close the port.
            ::Sleep(2000);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals()
{
    int fds[2] = {-1, -1};
    if (::_pipe(fds, 64, _O_BINARY | _O_NOINHERIT) == 0) {
        fd_ = fds[0];
        writeEnd.store(fds[1]);
    }
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    const int w = writeEnd.exchange(-1);
    if (w >= 0) ::_close(w);
    if (fd_ >= 0) ::_close(fd_);
}

bool StopSignals::Pending() const
{
    if (received_ == 0 && firstEvent.load() >= 0) received_ = static_cast<int>(firstEvent.load()) + 1;
    return received_ != 0;
}

const char* StopSignals::Name() const
{
    switch (received_ - 1) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console closing";
    default: return "";
    }
}

}  // namespace velk::cli
