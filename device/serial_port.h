// SPDX-License-Identifier: MIT
// The serial channel to the board: POSIX termios (serial_port.cpp) or Win32
// communications (serial_port_win32.cpp), chosen at build time. A port is a
// plain file descriptor or a Win32 HANDLE; the caller holds it (the main
// window keeps it in m_hPort).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velk {

class PortMap;

#ifdef _WIN32
// A HANDLE, without <windows.h>. Where both are included, <windows.h> needs
// WIN32_LEAN_AND_MEAN (the Windows build defines it for every source): its
// printer part #defines ConfigurePort.
using PortHandle = void*;
#ifndef INVALID_HANDLE_VALUE  // <windows.h>'s macro has the same value and type
inline const PortHandle INVALID_HANDLE_VALUE = reinterpret_cast<PortHandle>(static_cast<std::intptr_t>(-1));
#endif
#else
using PortHandle = int;
inline constexpr PortHandle INVALID_HANDLE_VALUE = -1;
#endif

// Buffer size both line readers of the program pass to ReadLine.
inline constexpr int kLineBufferSize = 256;

enum class OpenFailure {
    None,
    NoDevice,      // the port number maps to no device
    Absent,        // no such node, or a node with no hardware behind it
    Busy,          // another opener holds the port
    Permission,    // the user may not open the device
    NotATerminal,  // the path exists but is not a terminal
    IoError,       // anything else
};

struct OpenError {
    OpenFailure category = OpenFailure::None;
    std::string devicePath;  // empty when the port maps to no device
    int error = 0;           // errno (Win32: the system error code) of the failure, 0 if none
    std::string reason;      // one human-readable sentence
    // What the sentence quotes, for a caller that words it in another
    // language: who holds a busy port ("command, PID n").
    std::string detail;
};

const char* ToString(OpenFailure category);

// Opens COMn as mapped for exclusive use. INVALID_HANDLE_VALUE on failure,
// with the details in *error when given.
PortHandle OpenPort(int port, const PortMap& map, OpenError* error = nullptr);

// The same for a device path.
PortHandle OpenDevice(const std::string& devicePath, OpenError* error = nullptr);

// Line settings of the board (raw 38400 8N1, no flow control, DTR and RTS
// inactive) and both queues emptied. Failures are ignored: the port is used
// with whatever settings it took.
void ConfigurePort(PortHandle port);

// One attempt of the line reader: a read waits at most this long.
inline constexpr std::chrono::milliseconds kReadTimeout{10};

// Waits at most 10 ms for count bytes, then returns what arrived: the count
// (possibly 0), or -1 on an error or a hang-up. 0 at once without a system
// call when the port is INVALID_HANDLE_VALUE.
int ReadBytes(PortHandle port, void* buffer, int count);

// What may end a line read before its attempts do: a descriptor that became
// readable (a stop request; only polled, never read) or a deadline. The
// window's reads have neither; a program that does nothing but read (the
// command line) has both.
struct ReadInterrupt {
    int wakeFd = -1;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // When the line's attempts began, if before the call: a caller that
    // waited for the first byte in its own loop (a window's tick that came
    // due while it watched the port) has spent the attempts since then.
    std::optional<std::chrono::steady_clock::time_point> begun;
};

inline constexpr int kReadFailed = -1;   // an error or a hang-up: the link is lost
inline constexpr int kReadWoken = -2;    // the wake descriptor became readable
inline constexpr int kReadExpired = -3;  // the interrupt's deadline passed

// The line reader's attempts: waits for one byte for at most `attempts`
// attempts of ReadBytes(port, c, 1). Returns 1 with the byte in *c, 0 when
// every attempt timed out or no port is open, kReadFailed when a read failed,
// kReadWoken or kReadExpired when the interrupt came first; *used is the
// number of attempts spent (the one that brought the byte included). Where
// the system allows, timed-out attempts in a row cost one wait, not one each.
// *waited (when given) is set when the byte was not there yet and the read
// had to wait for it.
int ReadByteWithin(PortHandle port, char* c, int attempts, int* used, const ReadInterrupt& interrupt = {},
                   bool* waited = nullptr);

// The bytes already read ahead on the port, up to and including a line
// feed, at most `count`: what attempts of ReadByteWithin would take at once,
// one attempt a byte. 0 when none wait (always where nothing is read ahead).
int TakeWaitingBytes(PortHandle port, char* buffer, int count);

// Writes all bytes: count, or -1 on an error (or when the far end takes
// nothing for a long time). 0 when the port is INVALID_HANDLE_VALUE.
int WriteBytes(PortHandle port, const void* buffer, int count);

// Reads one line of at most size - 1 characters with size - 1 one-byte
// attempts (ReadByteWithin); the line feed stays in the line. Returns buffer
// (NUL-terminated, possibly empty or cut) or nullptr when a read failed.
// size must be at least 1.
char* ReadLine(PortHandle port, char* buffer, int size);

// The same line reader, which an interrupt may end first: Woken or Expired
// then, with the bytes taken so far dropped (the reader's caller is ending).
// *waited (when given) tells whether any of its bytes had to be waited for;
// *stored (when given) how many bytes the line holds, which tells a silent
// board from a line that a NUL byte ends at its start.
enum class LineRead { Line, Lost, Woken, Expired };
LineRead ReadLine(PortHandle port, char* buffer, int size, const ReadInterrupt& interrupt, bool* waited = nullptr,
                  int* stored = nullptr);

// The descriptor that becomes readable when the port's next byte comes, for
// a caller that waits in its own loop; -1 when bytes read ahead are already
// waiting, when no port is open, or where the system has none to give.
int NextByteDescriptor(PortHandle port);

// Closes the port if open and sets the handle to INVALID_HANDLE_VALUE.
void ClosePort(PortHandle& port);

}  // namespace velk
