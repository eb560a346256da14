// SPDX-License-Identifier: MIT
// What streaming costs: velk-cli writes readings to a file while a board on a
// pseudo-terminal reports 20 a second; its processor time comes from
// /proc/<pid>/stat (and /proc/<pid>/schedstat, to the nanosecond) over the
// measuring window, as a share of one core.
//
//   cli_stream_cost VELK_CLI [SECONDS]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "device/framing.h"

// The parent's environment, handed to posix_spawn so that velk-cli runs with it.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// utime + stime in clock ticks (fields 14 and 15 of /proc/<pid>/stat).
long long CpuTicks(pid_t pid)
{
    // Reads the whole stat line and searches from the last ')', because the command name in field
    // 2 may itself contain spaces or parentheses. The text two characters on starts at field 3,
    // which is why the loop counts from 3. Returns -1 when no ')' is found, as for an unreadable
    // file.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

// Time on a processor in nanoseconds (first field of /proc/<pid>/schedstat).
long long CpuNanoseconds(pid_t pid)
{
    // Stays -1 when the file cannot be read or parsed. Main then skips the nanosecond line.
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    in >> ns;
    return ns;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VELK_CLI [SECONDS]\n", argv[0]);
        return 2;
    }
    // The measuring window defaults to 15 seconds.
    const double seconds = argc > 2 ? std::atof(argv[2]) : 15.0;

    // This program keeps the master side and plays the board; velk-cli opens the slave path as its
    // port.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return 1;
    const std::string slavePath = ::ptsname(master);
    // Held open and raw, so that the terminal outlives velk-cli's port and echoes nothing.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);

    // mkstemp only creates a unique file name. The descriptor is closed at once, and velk-cli
    // writes to the file by name.
    char outputName[] = "/tmp/velk-stream-cost-XXXXXX";
    const int outputFd = ::mkstemp(outputName);
    if (outputFd < 0) return 1;
    ::close(outputFd);

    // Measured window plus a second before and after it.
    const std::string duration = std::to_string(seconds + 2.0);
    // velk-cli runs for the window plus 2 seconds (a 1 s lead-in and 1 s after). With 15 s this
    // passes "17.000000", the six-decimal form of std::to_string.
    std::string args[] = {argv[1], "--port", slavePath, "stream", "--duration", duration, "--output", outputName};
    char* cargv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                     args[5].data(), args[6].data(), args[7].data(), nullptr};
    pid_t pid = 0;
    // cargv[0] is used as a path, with no PATH search, so VELK_CLI must name the file itself.
    if (::posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv, environ) != 0) return 1;

    // The board: the handshake, then a reading every 50 ms until "$ACT".
    std::string frames;
    bool reporting = false;
    long long sent = 0;
    const auto start = Clock::now();
    auto next = start;
    // Each CPU snapshot is taken once; -1 means not yet taken.
    long long ticksAt = -1, nsAt = -1, ticksEnd = -1, nsEnd = -1;
    const auto measureFrom = start + std::chrono::seconds(1);
    const auto measureTo = measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        const auto now = Clock::now();
        if (ticksAt < 0 && now >= measureFrom) {
            ticksAt = CpuTicks(pid);
            nsAt = CpuNanoseconds(pid);
        }
        if (ticksEnd < 0 && now >= measureTo) {
            ticksEnd = CpuTicks(pid);
            nsEnd = CpuNanoseconds(pid);
        }
        if (reporting && now >= next) {
            char line[64];
            // The first value cycles through 600..606 so the lines are not all identical. The
            // other three values and the "*00" trailer stay fixed.
            std::snprintf(line, sizeof line, "$ADD%04X,%04X,%04X,%04X*00\n", 600u + unsigned(sent % 7), 300u, 200u, 900u);
            if (::write(master, line, std::strlen(line)) < 0) break;
            ++sent;
            // Each due time is the previous due time plus 50 ms rather than now plus 50 ms. A late
            // write therefore does not lower the rate below 20 a second.
            next += std::chrono::milliseconds(50);
        }
        pollfd p{master, POLLIN, 0};
        // While reporting, poll sleeps until the next reading is due, clamped to 0 when already
        // late. Otherwise it wakes every 100 ms to check the snapshots and the child.
        const int waitMs = reporting ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()) : 100;
        if (::poll(&p, 1, waitMs < 0 ? 0 : waitMs) > 0) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            frames.append(buf, static_cast<std::size_t>(n));
            std::size_t cr;
            // velk-cli's commands end in a carriage return. A partial command stays in frames
            // until the rest arrives.
            while ((cr = frames.find('\r')) != std::string::npos) {
                const std::string frame = frames.substr(0, cr);
                frames.erase(0, cr + 1);
                if (frame.rfind("$ACV", 0) == 0) {
                    const char* answer = "$VELK bench board\nsecond\nthird\n";
                    if (::write(master, answer, std::strlen(answer)) < 0) return 1;
                } else if (frame.rfind("$ACS", 0) == 0) {
                    reporting = true;
                    // Setting the due time to now sends the first reading on the next pass.
                    next = Clock::now();
                } else if (frame.rfind("$ACT", 0) == 0) {
                    reporting = false;
                }
            }
        }
        int status = 0;
        // The non-blocking wait notices velk-cli's exit on any pass. pid becomes -1 so that it is
        // not waited for again.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            break;
        }
    }
    // Reached after a failed read or write: the loop left while velk-cli still ran, so this waits
    // for it to finish.
    if (pid > 0) ::waitpid(pid, nullptr, 0);

    // Counting starts at -1 so the header line is excluded. For example, 301 lines give 300
    // records.
    long long records = -1;  // the header is not a record
    std::ifstream written(outputName);
    for (std::string line; std::getline(written, line);) ++records;
    ::unlink(outputName);

    // Both snapshots are needed. velk-cli exiting before measureTo leaves ticksEnd at -1.
    if (ticksAt < 0 || ticksEnd < 0) {
        std::fprintf(stderr, "velk-cli ended before the measuring window closed\n");
        return 1;
    }
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Ticks divided by ticks per second give seconds of CPU, taken as a share of the window. For
    // example, 30 ticks at 100 Hz over 15 s is 0.3 s, which is 2 %.
    const double statShare = static_cast<double>(ticksEnd - ticksAt) / hz / seconds * 100.0;
    std::printf("readings sent: %lld (%.1f a second), records written: %lld\n", sent,
                static_cast<double>(sent) / (seconds + 2.0), records);
    std::printf("velk-cli processor time over %.0f s, /proc/<pid>/stat: %lld ticks of 1/%.0f s = %.3f %% of a core\n",
                seconds, ticksEnd - ticksAt, hz, statShare);
    // The schedstat figure prints only when both reads succeeded.
    if (nsAt >= 0 && nsEnd >= 0)
        std::printf("velk-cli processor time over %.0f s, /proc/<pid>/schedstat: %.3f ms = %.4f %% of a core\n", seconds,
                    static_cast<double>(nsEnd - nsAt) / 1e6,
                    static_cast<double>(nsEnd - nsAt) / 1e9 / seconds * 100.0);
    return 0;
}
