// SPDX-License-Identifier: MIT
#include "cli/board.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "cli/exit_codes.h"
#include "sensor/detection.h"
#include "settings/profile.h"
#include "settings/remembered_port.h"

namespace velk::cli {

namespace {

// The window's program name names the profile: velk-cli shares the window's.
Profile WindowProfile() { return Profile(ProfilePath(kWindowProgram)); }

void Progress(const std::string& text)
{
    // Progress is written only when standard error is a terminal. "\r\033[K" moves to the start of
    // the line and clears it, so each message overwrites the previous one. An empty text simply
    // erases the line.
    if (!::isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int FindBoard(const PortMap& map, BoardSession& session, const StopSignals& signals)
{
    // The callback runs before each port is tried. Returning false on a pending stop signal ends
    // the search between two ports and sets the detection's stopped flag.
    const Detection d = velk::DetectBoard(session, map, [&](int port) {
        if (signals.Pending()) return false;
        Progress("velk-cli: looking for the board on " + PortName(port) + "...");
        return true;
    });
    // Clears the progress line on every outcome, before the final message is printed.
    Progress("");
    if (d.stopped) {
        std::cerr << "velk-cli: stopped by " << signals.Name() << " while looking for the board\n";
        return kExitFailure;
    }
    if (d.port != 0) {
        std::cerr << "velk-cli: board found on " << PortName(d.port) << " (" << session.DevicePath() << ")\n";
        return kExitOk;
    }
    std::cerr << "velk-cli: no board found on COM1 to COM255\n";
    for (const PortFailure& f : d.failures) std::cerr << "  " << DescribeFailure(f.port, f.error) << "\n";
    // If no failures were recorded, no port could even be opened, so the result is cannot-open. If
    // ports existed but none answered, the result is no-answer.
    return d.failures.empty() ? kExitCannotOpen : kExitNoAnswer;
}

// Failures in reaching the device (absent, busy, permission, not a terminal, I/O) map to
// cannot-open. Failures after the port is open (no handshake, timeout, lost link) map to
// no-answer.
int ExitCodeFor(SessionResult result)
{
    switch (result) {
    case SessionResult::Ok: return kExitOk;
    case SessionResult::NoDevice:
    case SessionResult::Absent:
    case SessionResult::Busy:
    case SessionResult::Permission:
    case SessionResult::NotATerminal:
    case SessionResult::IoError: return kExitCannotOpen;
    case SessionResult::NoHandshake:
    case SessionResult::TimedOut:
    case SessionResult::LinkLost: return kExitNoAnswer;
    }
    return kExitNoAnswer;
}

std::optional<int> ComPortNumber(const std::string& text) { return PortNumber(text); }

PortMap ProfilePortMap() { return PortMap(WindowProfile()); }

void TraceTo(BoardSession& session, bool verbose)
{
    if (!verbose) return;
    session.SetTrace([](bool sent, std::string_view bytes) {
        std::cerr << (sent ? "> " : "< ") << PrintableLine(bytes) << '\n';
    });
}

int ConnectBoard(const Options& options, BoardSession& session, const StopSignals& signals)
{
    const PortMap map = ProfilePortMap();
    std::optional<int> port;
    std::string path;
    if (!options.port.empty()) {
        port = ComPortNumber(options.port);
        // A --port value that looks like a port name but does not parse (for example COM300) is a
        // usage error. Any other value that is not COMn is used as a device path.
        if (!port && LooksLikePortName(options.port)) {
            std::cerr << "velk-cli: " << options.port << " is not a port: " << kPortRangeText << "\n";
            return kExitUsage;
        }
        if (!port) path = options.port;
    } else if (const auto remembered = RememberedPort()) {
        // A remembered value that does not parse leaves both the port and the path empty, so the
        // code below falls back to detection.
        port = ComPortNumber(*remembered);  // "(自動認識)" or nothing usable: detection
    }
    if (!port && path.empty()) return FindBoard(map, session, signals);

    // A COMn port is resolved through the profile's port map. A path is opened as it was given.
    const SessionError e = port ? session.Connect(*port, map) : session.Connect(path);
    if (e.ok()) return kExitOk;
    std::cerr << "velk-cli: " << (port ? DescribeFailure(*port, e) : e.devicePath + ": " + e.reason) << "\n";
    return ExitCodeFor(e.result);
}

[[gnu::hot]] PumpEnd Pump(BoardSession& session, const StopSignals& signals, const std::function<bool()>& done,
             std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // Passes the signal fd and the deadline into each poll, so that a signal or an expired
    // deadline ends a blocking wait early.
    const ReadInterrupt interrupt{signals.fd(), deadline, std::nullopt};
    // done() is checked before every poll, so a condition that already holds returns Done without
    // reading anything.
    while (!done()) {
        // The deadline is also checked here, between lines, not only inside Poll.
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return PumpEnd::Expired;
        switch (session.Poll(interrupt)) {
        case PollResult::Line: break;
        case PollResult::Silent: return PumpEnd::Silent;
        case PollResult::Expired: return PumpEnd::Expired;
        case PollResult::Woken:
            signals.Pending();
            return PumpEnd::Stopped;
        case PollResult::Lost: return PumpEnd::Lost;
        }
    }
    return PumpEnd::Done;
}

}  // namespace velk::cli
