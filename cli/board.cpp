// SPDX-License-Identifier: MIT
#include "cli/board.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "cli/exit_codes.h"
#include "settings/profile.h"
#include "settings/remembered_port.h"

namespace velk::cli {

namespace {

std::string PortName(int port) { return "COM" + std::to_string(port); }

// The window's program name names the profile: velk-cli shares the window's.
Profile WindowProfile() { return Profile(ProfilePath(kWindowProgram)); }

void Progress(const std::string& text)
{
    if (!::isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int DetectBoard(const PortMap& map, BoardSession& session, const StopSignals& signals)
{
    std::string report;
    bool anyPort = false;
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        if (!map.DevicePath(port)) continue;
        if (signals.Pending()) {
            Progress("");
            std::cerr << "velk-cli: stopped by " << signals.Name() << " while looking for the board\n";
            return kExitFailure;
        }
        Progress("velk-cli: looking for the board on " + PortName(port) + "...");
        const SessionError e = session.Connect(port, map);
        if (e.ok()) {
            Progress("");
            std::cerr << "velk-cli: board found on " << PortName(port) << " (" << session.DevicePath() << ")\n";
            return kExitOk;
        }
        if (e.PortExists()) {
            anyPort = true;
            report += "  " + PortName(port) + " (" + e.devicePath + "): " + e.reason + "\n";
        }
    }
    Progress("");
    std::cerr << "velk-cli: no board found on COM1 to COM255\n" << report;
    return anyPort ? kExitNoAnswer : kExitCannotOpen;
}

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

std::optional<int> ComPortNumber(const std::string& text)
{
    if (text.size() < 4 || text.size() > 6) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(text[static_cast<std::size_t>(i)])) != "COM"[i]) return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    if (text[3] == '0' || n < kFirstPort || n > kLastPort) return std::nullopt;
    return n;
}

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
        if (!port) path = options.port;
    } else if (const auto remembered = RememberedPort()) {
        port = ComPortNumber(*remembered);  // "(自動認識)" or nothing usable: detection
    }
    if (!port && path.empty()) return DetectBoard(map, session, signals);

    const SessionError e = port ? session.Connect(*port, map) : session.Connect(path);
    if (e.ok()) return kExitOk;
    const std::string name = port ? PortName(*port) + (e.devicePath.empty() ? "" : " (" + e.devicePath + ")")
                                  : e.devicePath;
    std::cerr << "velk-cli: " << name << ": " << e.reason << "\n";
    return ExitCodeFor(e.result);
}

PumpEnd Pump(BoardSession& session, const StopSignals& signals, const std::function<bool()>& done,
             std::optional<std::chrono::steady_clock::time_point> deadline)
{
    using Clock = std::chrono::steady_clock;
    auto lastLine = Clock::now();
    std::string line;
    while (!done()) {
        const auto now = Clock::now();
        if (deadline && now >= *deadline) return PumpEnd::Expired;
        auto until = lastLine + kLineDeadline;
        if (deadline && *deadline < until) until = *deadline;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                          std::chrono::milliseconds(1);
        switch (session.ReadLineWithin(line, wait, signals.fd())) {
        case LineStatus::Line:
            lastLine = Clock::now();
            session.AcceptLine(line.c_str());
            break;
        case LineStatus::TimedOut:
            if (Clock::now() - lastLine >= kLineDeadline) return PumpEnd::Silent;
            break;
        case LineStatus::Woken:
            signals.Pending();
            return PumpEnd::Stopped;
        case LineStatus::Lost:
            session.MarkLost();
            return PumpEnd::Lost;
        }
    }
    return PumpEnd::Done;
}

}  // namespace velk::cli
