// SPDX-License-Identifier: MIT
#include "sensor/detection.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace velk {

Detection DetectBoard(BoardSession& session, const PortMap& map, const DetectProgress& progress)
{
    Detection d;
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        // Ports that map to no device are passed over before the progress callback runs, so the
        // callback is only asked about ports that will actually be tried.
        if (!map.DevicePath(port)) continue;
        if (progress && !progress(port)) {
            d.stopped = true;
            return d;
        }
        const SessionError e = session.Connect(port, map);
        if (e.ok()) {
            d.port = port;
            return d;
        }
        // Only errors that report an existing port are kept, and the upward loop keeps them in
        // ascending order.
        if (e.PortExists()) d.failures.push_back({port, e});
    }
    // Reaching here leaves port at 0 and stopped false, so no board answered.
    return d;
}

std::vector<FoundBoard> DetectAllBoards(const PortMap& map, const std::function<void(int done, int total)>& progress)
{
    std::vector<std::pair<int, std::string>> ports;
    for (int port = kFirstPort; port <= kLastPort; ++port)
        if (const auto path = map.DevicePath(port)) ports.emplace_back(port, *path);

    // One mutex guards found, done and the progress call, which all threads share by reference.
    std::mutex mutex;
    std::vector<FoundBoard> found;
    int done = 0;
    const int total = static_cast<int>(ports.size());
    if (progress) progress(0, total);
    {
        // The jthreads join as this block closes, so every thread is finished before found is
        // sorted and the locals go away.
        std::vector<std::jthread> threads;
        threads.reserve(ports.size());
        for (const auto& [port, path] : ports) {
            threads.emplace_back([&, port = port, path = path] {
                // The handshake only: the board is asked to report nothing.
                BoardSession session;
                bool answered = false;
                if (session.OpenPath(path).ok()) {
                    session.ConfigurePort();
                    answered = session.Handshake().ok();
                }
                // Only a board that answered the handshake is stopped again.
                if (answered) session.Stop();
                std::lock_guard lock(mutex);
                if (answered) found.push_back({port, path});
                ++done;
                if (progress) progress(done, total);
            });
        }
    }
    // Threads finish in any order, so if COM7 finishes before COM3 the result is still sorted to
    // 3, 7.
    std::sort(found.begin(), found.end(), [](const FoundBoard& a, const FoundBoard& b) { return a.port < b.port; });
    return found;
}

std::string DescribeFailure(int port, const SessionError& error)
{
    // Yields "COMn: reason" when the error carries no device path.
    return PortName(port) + (error.devicePath.empty() ? "" : " (" + error.devicePath + ")") + ": " + error.reason;
}

}  // namespace velk
