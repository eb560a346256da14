// SPDX-License-Identifier: MIT
// What the serial channel is on every system: the names of the failures,
// opening by port number, and the line reader over ReadBytes.
#include "device/serial_port.h"

#include "device/port_map.h"

#include <algorithm>
#include <string>

namespace velk {

const char* ToString(OpenFailure category) {
    switch (category) {
    case OpenFailure::None: return "none";
    case OpenFailure::NoDevice: return "no device";
    case OpenFailure::Absent: return "absent";
    case OpenFailure::Busy: return "busy";
    case OpenFailure::Permission: return "permission";
    case OpenFailure::NotATerminal: return "not a terminal";
    case OpenFailure::IoError: return "I/O error";
    }
    return "unknown";
}

PortHandle OpenPort(int port, const PortMap& map, OpenError* error) {
    const auto path = map.DevicePath(port);
    if (!path) {
        if (error != nullptr)
            *error = OpenError{OpenFailure::NoDevice, {}, 0, PortName(port) + " has no device", {}};
        return INVALID_HANDLE_VALUE;
    }
    return OpenDevice(*path, error);
}

[[gnu::hot]] LineRead ReadLine(PortHandle port, char* buffer, int size, const ReadInterrupt& interrupt, bool* waited,
                  int* stored) {
    if (waited != nullptr) *waited = false;
    if (stored != nullptr) *stored = 0;
    if (buffer == nullptr || size < 1) return LineRead::Lost;
    int length = 0;
    buffer[0] = '\0';
    // Every attempt counts, whether it brings a byte or times out.
    int left = size - 1;
    ReadInterrupt rest = interrupt;
    if (rest.begun) {
        const auto spent = (std::chrono::steady_clock::now() - *rest.begun) / kReadTimeout;
        if (spent > 0) left -= static_cast<int>(std::min<decltype(spent)>(spent, left));
        rest.begun.reset();
    }
    while (left > 0) {
        // Bytes read ahead are attempts that succeed at once: taken together.
        if (const int taken = TakeWaitingBytes(port, buffer + length, left); taken > 0) {
            length += taken;
            left -= taken;
            if (buffer[length - 1] == '\n') break;
            continue;
        }
        char c = 0;
        int used = 0;
        const int n = ReadByteWithin(port, &c, left, &used, rest, waited);
        if (n == kReadWoken) return LineRead::Woken;
        if (n == kReadExpired) return LineRead::Expired;
        if (n < 0) return LineRead::Lost;
        left -= used;
        if (n == 0) continue;
        buffer[length++] = c;
        if (c == '\n') break;
    }
    buffer[length] = '\0';
    if (stored != nullptr) *stored = length;
    return LineRead::Line;
}

char* ReadLine(PortHandle port, char* buffer, int size) {
    return ReadLine(port, buffer, size, ReadInterrupt{}) == LineRead::Line ? buffer : nullptr;
}

}  // namespace velk
