// SPDX-License-Identifier: MIT
// The line reader on a real pseudo-terminal: whatever bytes arrive, ReadLine
// returns them in order, cut at a line feed or after size - 1 characters,
// NUL-terminated, and loses none, whatever it reads ahead.
//
// Input: one byte for the buffer size (1 to 256), then the bytes the board
// sends. A line feed is added at the end so that the last line ends without
// the reader waiting out its attempts.
#include "device/serial_port.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Line {
    int master = -1;
    velk::PortHandle port = velk::INVALID_HANDLE_VALUE;

    Line() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        char name[128];
        if (::ptsname_r(master, name, sizeof name) != 0) std::abort();
        velk::OpenError error;
        port = velk::OpenDevice(name, &error);
        if (port == velk::INVALID_HANDLE_VALUE) std::abort();
        velk::ConfigurePort(port);
    }

    int Waiting() const {
        int n = 0;
        if (::ioctl(port, FIONREAD, &n) != 0) std::abort();
        return n;
    }
};

Line& TheLine() {
    static Line line;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The terminal's input buffer holds 4095 bytes in raw mode.
    if (size < 1 || size > 2048) return 0;
    Line& line = TheLine();
    const int bufferSize = 1 + data[0];
    std::string sent(reinterpret_cast<const char*>(data) + 1, size - 1);
    sent += '\n';
    velk::ConfigurePort(line.port);  // what the last input left, read ahead or not, goes
    if (::write(line.master, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) std::abort();
    // The terminal hands the bytes on in steps; start when all are there, so
    // that no attempt times out and every cut is the line's own.
    while (line.Waiting() < static_cast<int>(sent.size())) {
        pollfd p{line.port, POLLIN, 0};
        ::poll(&p, 1, 1);
    }

    std::vector<char> buffer(static_cast<std::size_t>(bufferSize) + 1);
    std::size_t at = 0;
    while (at < sent.size()) {
        std::memset(buffer.data(), 0x5A, buffer.size());
        const char* got = velk::ReadLine(line.port, buffer.data(), bufferSize);
        if (got != buffer.data()) std::abort();
        if (bufferSize == 1) {
            if (buffer[0] != '\0') std::abort();
            break;  // size 1 makes no attempt: nothing is ever taken
        }
        // Up to and including the next line feed, at most size - 1 bytes.
        const std::size_t feed = sent.find('\n', at);
        const std::size_t expected = std::min(feed + 1 - at, static_cast<std::size_t>(bufferSize - 1));
        if (buffer[expected] != '\0') std::abort();
        if (std::memcmp(buffer.data(), sent.data() + at, expected) != 0) std::abort();
        at += expected;
    }
    return 0;
}
