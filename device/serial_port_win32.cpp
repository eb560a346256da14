// SPDX-License-Identifier: MIT
// The serial channel on Win32 communications: a port is a HANDLE opened
// without sharing for synchronous use; the driver's time-outs bound every
// read.
#include "device/serial_port.h"

#include <windows.h>

#include <io.h>

#include <string>
#include <utility>

namespace velk {
namespace {

// What the driver queues in each direction.
constexpr DWORD kQueueSize = 16384;
// A read attempt returns this long after it began, with what has arrived.
constexpr DWORD kReadTimeoutMs = static_cast<DWORD>(kReadTimeout.count());
// A write that cannot hand a single byte to the driver for this long has a
// dead far end; without a limit the caller would hang for good (as on Linux).
constexpr DWORD kWriteStallMs = 2000;

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

PortHandle Fail(OpenError* error, OpenFailure category, const std::string& path, DWORD code, std::string reason) {
    if (error != nullptr) {
        error->category = category;
        error->devicePath = path;
        error->error = static_cast<int>(code);
        error->reason = std::move(reason);
    }
    return INVALID_HANDLE_VALUE;
}

PortHandle FailCode(OpenError* error, const std::string& path, DWORD code) {
    const std::string text = SystemMessage(code);
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
        return Fail(error, OpenFailure::Absent, path, code, "no device at " + path + " (" + text + ")");
    // Windows refuses a port that another program holds with "access denied";
    // there is no group to join for a serial port.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return Fail(error, OpenFailure::Busy, path, code,
                    path + " is in use by another program (" + text + ")");
    case ERROR_PRIVILEGE_NOT_HELD:
        return Fail(error, OpenFailure::Permission, path, code, "cannot open " + path + ": " + text);
    default:
        return Fail(error, OpenFailure::IoError, path, code, "cannot open " + path + ": " + text);
    }
}

}  // namespace

PortHandle OpenDevice(const std::string& path, OpenError* error) {
    if (error != nullptr) *error = OpenError{};
    // Share mode 0: nobody else may open the port while we hold it.
    HANDLE port = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return FailCode(error, path, ::GetLastError());
    // A mapping to a file, a pipe or another device must never receive
    // commands: only a serial port has line settings to read.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(port) != FILE_TYPE_CHAR || !::GetCommState(port, &dcb)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(port);
        return Fail(error, OpenFailure::NotATerminal, path, code, path + " is not a serial port");
    }
    return port;
}

void ConfigurePort(PortHandle port) {
    if (port == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Every field not set here keeps what the port reported; a port whose
    // settings cannot be read is not given made-up ones.
    if (::GetCommState(port, &dcb)) {
        dcb.BaudRate = CBR_38400;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        // Binary, no parity check, no flow control of any kind, DTR and RTS
        // inactive, bytes with line errors and NUL bytes passed unchanged, no
        // abort on a line error; the reserved bits stay as read.
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = FALSE;
        (void)::SetCommState(port, &dcb);
    }
    // A read returns when its bytes are in or 10 ms after it began, with
    // whatever arrived (possibly nothing).
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kReadTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kWriteStallMs;
    (void)::SetCommTimeouts(port, &timeouts);
    (void)::SetupComm(port, kQueueSize, kQueueSize);
    (void)::PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR);
}

int ReadBytes(PortHandle port, void* buffer, int count) {
    if (port == INVALID_HANDLE_VALUE || count <= 0) return 0;
    if (buffer == nullptr) return -1;
    DWORD got = 0;
    if (!::ReadFile(port, buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    if (got == 0) {
        // A port whose far end has gone can go on reading nothing without
        // failing (Wine does so when a terminal is hung up); only the driver
        // can tell that from a silent board, which stays silent.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(port, &errors, &status)) return -1;
    }
    return static_cast<int>(got);
}

namespace {

// Whether the wake descriptor (a pipe of the C runtime) has a byte waiting;
// it is only looked at, never read. A descriptor that cannot be looked at
// wakes at once rather than being ignored for good.
bool WakeWaiting(int wakeFd) {
    if (wakeFd < 0) return false;
    const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(wakeFd));
    if (pipe == INVALID_HANDLE_VALUE) return true;
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return true;
    return available > 0;
}

}  // namespace

// The driver's 10 ms time-out is the attempt: one ReadFile each. A COM handle
// cannot be waited on together with a pipe, so the interrupt is looked at
// before each attempt.
int ReadByteWithin(PortHandle port, char* c, int attempts, int* used, const ReadInterrupt& interrupt, bool* waited) {
    if (used == nullptr) return kReadFailed;
    *used = attempts;
    if (port == INVALID_HANDLE_VALUE || attempts <= 0) return 0;
    *used = 0;
    if (WakeWaiting(interrupt.wakeFd)) return kReadWoken;
    if (interrupt.deadline && std::chrono::steady_clock::now() >= *interrupt.deadline) return kReadExpired;
    if (waited != nullptr && !*waited) {
        DWORD errors = 0;
        COMSTAT status{};
        if (::ClearCommError(port, &errors, &status) && status.cbInQue == 0) *waited = true;
    }
    *used = 1;
    return ReadBytes(port, c, 1);
}

int WriteBytes(PortHandle port, const void* buffer, int count) {
    if (port == INVALID_HANDLE_VALUE || count <= 0) return 0;
    if (buffer == nullptr) return -1;
    const auto* in = static_cast<const char*>(buffer);
    int done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!::WriteFile(port, in + done, static_cast<DWORD>(count - done), &n, nullptr)) return -1;
        if (n == 0) return -1;  // nothing taken within the write time-out
        done += static_cast<int>(n);
    }
    return done;
}

// The driver's queue is read one attempt at a time: nothing is read ahead.
int TakeWaitingBytes(PortHandle /*port*/, char* /*buffer*/, int /*count*/) { return 0; }

// A COM handle is no descriptor a window's loop can wait on.
int NextByteDescriptor(PortHandle /*port*/) { return -1; }

void ClosePort(PortHandle& port) {
    if (port == INVALID_HANDLE_VALUE) return;
    ::CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
}

}  // namespace velk
