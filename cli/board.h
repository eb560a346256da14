// SPDX-License-Identifier: MIT
// velk-cli's way to the board: which port (the option, the profile's
// remembered port, or detection), connecting through the board session, and
// waiting for the board's lines until a command has what it needs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/signals.h"
#include "device/port_map.h"
#include "sensor/board_session.h"

namespace velk::cli {

// The exit status for a session's failure.
int ExitCodeFor(SessionResult result);

// "COMn" (any letter case, n from 1 to 255) to n.
std::optional<int> ComPortNumber(const std::string& text);

// The [Ports] map of the profile the window keeps.
PortMap ProfilePortMap();

// Every frame and line on standard error, for --verbose.
void TraceTo(BoardSession& session, bool verbose);

// Tries COM1 to COM255 in turn, as the window's automatic detection does,
// until a board answers; kExitOk with the session running, or the exit status
// (the ports that exist but did not answer reported on standard error).
// A stop signal ends the search between two ports (kExitFailure).
int FindBoard(const PortMap& map, BoardSession& session, const StopSignals& signals);

// Opens, handshakes and starts the board on the chosen port; on failure says
// why on standard error and returns the exit status, else kExitOk.
int ConnectBoard(const Options& options, BoardSession& session, const StopSignals& signals);

enum class PumpEnd {
    Done,     // done() said so
    Expired,  // the deadline passed
    Silent,   // an empty line: no byte for the line deadline
    Stopped,  // a stop signal
    Lost,     // the link failed (the session has released the port)
};

// The session's poll step, again and again (observers see each record and
// reply), until done() holds, the deadline passes, the line falls silent for
// the line reader's 2.55 s, a signal comes or the link is lost.
PumpEnd Pump(BoardSession& session, const StopSignals& signals, const std::function<bool()>& done,
             std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace velk::cli
