// SPDX-License-Identifier: MIT
// The least a stoppable line reader can do: what bench/cli_stream_cost.py
// measures beside velk-cli and cat(1). Like velk-cli it must notice a stop
// signal and a line that stays silent, so it waits in ppoll(2) on the
// terminal and a signalfd with a deadline before each read; like a record it
// stamps each line with the local time and writes it with one write(2). It
// parses nothing and computes nothing: the difference to velk-cli is what
// velk-cli's own work costs, the difference to cat what the wait costs.
//
//   velk-reference-reader --port PATH stream --output FILE
// (velk-cli's command line as the benchmark starts it; it asks for readings
// and ends them with velk-cli's frames.)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "device/framing.h"
#include "sensor/board_session.h"

namespace {

bool Send(int fd, const std::optional<std::string>& frame)
{
    return frame && write(fd, frame->data(), frame->size()) == static_cast<ssize_t>(frame->size());
}

}  // namespace

int main(int argc, char** argv)
{
    const char* port = nullptr;
    const char* output = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0) port = argv[++i];
        else if (std::strcmp(argv[i], "--output") == 0) output = argv[++i];
    }
    if (port == nullptr || output == nullptr) {
        std::fprintf(stderr, "usage: %s --port PATH stream --output FILE\n", argv[0]);
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
    const int fd = open(port, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int out = open(output, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (signals < 0 || fd < 0 || out < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &tio);
    }
    if (!Send(fd, velk::FormatFrame("$ACS%04X", static_cast<unsigned>(velk::kReportPeriodMs)))) return 1;

    char line[512];
    char record[600];
    for (;;) {
        pollfd wait[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
        const timespec silent{2, 550000000};
        const int r = ppoll(wait, 2, &silent, nullptr);
        if (r < 0 && errno != EINTR) return 1;
        if (r <= 0) continue;  // a silent line: velk-cli would stop here, the benchmark never lets it
        if (wait[1].revents != 0) break;
        const ssize_t n = read(fd, line, sizeof line);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;  // hung up
        }
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        const int length = std::snprintf(record, sizeof record, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld,%.*s",
                                         local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec, now.tv_nsec / 1000000, static_cast<int>(n), line);
        if (length <= 0 || write(out, record, static_cast<std::size_t>(std::min<int>(length, sizeof record - 1))) < 0)
            return 1;
    }
    if (!Send(fd, velk::FormatFrame("$ACT"))) return 1;
    return 0;
}
