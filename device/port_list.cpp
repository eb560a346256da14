// SPDX-License-Identifier: MIT
#include "device/port_list.h"

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace velk {

// Free reads "present", the word that the operator sees in a port list.
const char* ToString(PortPresence presence)
{
    switch (presence) {
    case PortPresence::Free: return "present";
    case PortPresence::Busy: return "busy";
    case PortPresence::Absent: return "absent";
    case PortPresence::NoPermission: return "no permission";
    case PortPresence::NotATerminal: return "not a terminal";
    case PortPresence::Error: return "error";
    }
    // Reached only for a value outside the enumerators.
    return "error";
}

PortStatus ProbePort(int port, const std::string& devicePath)
{
    // Starts as Absent with no detail and changes only when the node exists.
    PortStatus s{port, devicePath, PortPresence::Absent, {}};
#ifndef _WIN32
    // A missing node is absent without an open; Windows has no node to look
    // at for a COM port, and its open tells absent from present.
    struct stat st {};
    // A missing node is reported with the system's error text, and nothing is opened.
    if (::stat(devicePath.c_str(), &st) != 0) {
        s.detail = std::strerror(errno);
        return s;
    }
#endif
    OpenError error;
    PortHandle handle = OpenDevice(devicePath, &error);
    if (handle != INVALID_HANDLE_VALUE) {
        // Only whether the open succeeded is needed, so the handle is closed at once.
        ClosePort(handle);
        s.presence = PortPresence::Free;
        return s;
    }
    s.detail = error.reason;
    switch (error.category) {
    // A failed open that gives no category is counted as absent.
    case OpenFailure::None:
    case OpenFailure::NoDevice:
    case OpenFailure::Absent: s.presence = PortPresence::Absent; break;
    case OpenFailure::Busy: s.presence = PortPresence::Busy; break;
    case OpenFailure::Permission: s.presence = PortPresence::NoPermission; break;
    case OpenFailure::NotATerminal: s.presence = PortPresence::NotATerminal; break;
    case OpenFailure::IoError: s.presence = PortPresence::Error; break;
    }
    return s;
}

std::vector<PortStatus> ListPorts(const PortMap& map)
{
    std::vector<PortStatus> list;
    // Ports mapped to no device are left out, so the list can be shorter than 255 entries.
    for (int port = kFirstPort; port <= kLastPort; ++port)
        if (const auto path = map.DevicePath(port)) list.push_back(ProbePort(port, *path));
    return list;
}

}  // namespace velk
