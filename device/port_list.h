// SPDX-License-Identifier: MIT
// What each port of the port map stands for right now: its terminal, whether
// the terminal is there, and whether another program holds it.
#pragma once

#include <string>
#include <vector>

#include "device/port_map.h"
#include "device/serial_port.h"

namespace velk {

enum class PortPresence {
    Free,          // present, and we could take it
    Busy,          // present, held by another program
    Absent,        // no terminal at the path (or no hardware behind it)
    NoPermission,  // present, but this user may not open it
    NotATerminal,  // the path is something else
    Error,         // present, but opening failed otherwise
};

const char* ToString(PortPresence presence);

struct PortStatus {
    int port = 0;             // COMn
    std::string devicePath;   // what it maps to
    PortPresence presence = PortPresence::Absent;
    std::string detail;       // the reason, when not Free
};

// The state of one path. A present terminal is opened for a moment (never
// written) to learn whether someone else holds it; an absent one is not.
PortStatus ProbePort(int port, const std::string& devicePath);

// Every port that maps to a device, in port order.
std::vector<PortStatus> ListPorts(const PortMap& map);

}  // namespace velk
