// SPDX-License-Identifier: MIT
// velk-read-attempts: how long one-byte read attempts take on a silent line,
// the wait that bounds every polling tick (255 attempts of 10 ms each). Prints
// the spread of single attempts and the time of whole empty lines.
//   velk-read-attempts COMn|PATH [ATTEMPTS]
#include "device/port_map.h"
#include "device/serial_port.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to fractional milliseconds, so spreads smaller than a
// millisecond still show in the printed figures.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest-rank quantile of an already sorted vector: the index is q·(size−1) rounded half up. With
// 500 times and q = 0.9 this gives 449.1 + 0.5 = 449.6, truncated to index 449. The vector must
// not be empty, and main always makes at least one attempt.
double Quantile(const std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velk-read-attempts COMn|PATH [ATTEMPTS]\n");
        return 2;
    }
    const std::string name = argv[1];
    // A count of 0, a negative count or a non-numeric one (atoi gives 0) still makes one attempt.
    // Without the argument there are 500.
    const int attempts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;

    velk::OpenError error;
    velk::PortHandle port = velk::INVALID_HANDLE_VALUE;
    // A name longer than three characters that starts with "COM" or "com" is taken as a port
    // number after the prefix and resolved through the port map. Anything else, including "COM"
    // alone or a mixed-case "Com3", is opened as a device path.
    if (name.size() > 3 && (name.rfind("COM", 0) == 0 || name.rfind("com", 0) == 0))
        port = velk::OpenPort(std::atoi(name.c_str() + 3), velk::PortMap(), &error);
    else
        port = velk::OpenDevice(name, &error);
    if (port == velk::INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "velk-read-attempts: %s\n", error.reason.c_str());
        return 3;
    }
    velk::ConfigurePort(port);

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(attempts));
    int bytes = 0;
    for (int i = 0; i < attempts; ++i) {
        char c = 0;
        const auto start = Clock::now();
        const int n = velk::ReadBytes(port, &c, 1);
        times.push_back(Ms(Clock::now() - start));
        // A negative count ends the run with status 4 before any figures are printed. A count of
        // zero is an attempt that timed out, which is the case being measured.
        if (n < 0) {
            std::fprintf(stderr, "velk-read-attempts: the read failed\n");
            return 4;
        }
        bytes += n;
    }
    // Sorting lets front and back serve as min and max, and lets Quantile index the vector
    // directly.
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (const double t : times) sum += t;
    std::printf("one-byte read attempts on %s: %d (bytes received: %d)\n", name.c_str(), attempts, bytes);
    std::printf("  ms: min %.1f  median %.1f  p90 %.1f  p99 %.1f  max %.1f  mean %.1f\n", times.front(),
                Quantile(times, 0.5), Quantile(times, 0.9), Quantile(times, 0.99), times.back(),
                sum / static_cast<double>(times.size()));

    char line[velk::kLineBufferSize];
    // Two whole-line reads, each timed separately. The printed label assumes the line stays
    // silent, so that each ReadLine runs through all of its attempts. A null result is marked on
    // the line but does not end the run.
    for (int i = 0; i < 2; ++i) {
        const auto start = Clock::now();
        const char* got = velk::ReadLine(port, line, sizeof line);
        std::printf("  empty line (255 attempts): %.0f ms%s\n", Ms(Clock::now() - start), got ? "" : " (read failed)");
    }
    velk::ClosePort(port);
    return 0;
}
