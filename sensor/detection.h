// SPDX-License-Identifier: MIT
// Finding the board: COM1 to COM255 in turn until one answers the handshake,
// or every mapped port at once. The window's "(自動認識)" and velk-cli's
// detect and stream without a port use the first; detect --all the second.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/port_map.h"
#include "sensor/board_session.h"

namespace velk {

// A port that exists but where no board took part, and why.
struct PortFailure {
    int port = 0;
    SessionError error;
};

struct Detection {
    int port = 0;                       // where the board answered; 0: nowhere
    bool stopped = false;               // the progress callback asked to stop
    std::vector<PortFailure> failures;  // ports that exist but did not answer, ascending
};

// Called before each port is tried; false ends the search there.
using DetectProgress = std::function<bool(int port)>;

// Connects the session on the first port, COM1 upwards, whose device opens
// and answers the handshake; the session is then running. Ports that map to
// no device are passed over; a port that opens but stays silent costs one
// line deadline.
Detection DetectBoard(BoardSession& session, const PortMap& map, const DetectProgress& progress = {});

struct FoundBoard {
    int port = 0;
    std::string devicePath;
};

// Every mapped port at once, each on a session of its own that is stopped
// again after the handshake: a silent port costs its line deadline once for
// all. The ports where a board answered, ascending. progress(done, total) is
// called as ports finish, on the threads that tried them, one at a time.
std::vector<FoundBoard> DetectAllBoards(const PortMap& map,
                                        const std::function<void(int done, int total)>& progress = {});

// "COMn (device): reason", or "COMn: reason" when the port maps to no device.
std::string DescribeFailure(int port, const SessionError& error);

}  // namespace velk
