// SPDX-License-Identifier: MIT
// Opening a port: the look for other holders (lock files, every process's
// open descriptors under /proc) and the lock file taken, then the close that
// gives the line settings back. Once per port that opens, also during the
// automatic detection's walk over COM1 to COM255.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "device/port_claim.h"
#include "device/serial_port.h"

namespace {

void BM_OpenAndClosePseudoTerminal(benchmark::State& state) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        velk::PortHandle port = velk::OpenDevice(name);
        if (port == velk::INVALID_HANDLE_VALUE) {
            state.SkipWithError("the terminal did not open");
            break;
        }
        velk::ClosePort(port);
    }
    ::close(master);
}
BENCHMARK(BM_OpenAndClosePseudoTerminal)->Unit(benchmark::kMicrosecond);

// The /proc walk alone, for a terminal nobody else holds.
void BM_LookForOtherHolders(benchmark::State& state) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int processes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(velk::OpenHolder(fd));
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
        processes += entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
    state.counters["processes"] = processes;
    ::close(fd);
    ::close(master);
}
BENCHMARK(BM_LookForOtherHolders)->Unit(benchmark::kMicrosecond);

}  // namespace
