// SPDX-License-Identifier: MIT
#include "device/port_map.h"

#include "settings/profile.h"

#include <cctype>
#include <utility>

namespace velk {

std::string PortName(int port) { return "COM" + std::to_string(port); }

std::optional<int> PortNumber(std::string_view name) {
    // Four to six characters allow one to three digits; a '0' right after "COM" rejects both COM0
    // and leading zeros such as COM07.
    if (name.size() < 4 || name.size() > 6 || name[3] == '0') return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    // COM256 to COM999 have the right shape but are out of range.
    if (n < kFirstPort || n > kLastPort) return std::nullopt;
    return n;
}

// Unlike PortNumber, "COM0", "COM007" and "COM999" all pass: anything shaped like a port name is
// kept from being read as a path.
bool LooksLikePortName(std::string_view name) {
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

PortMap::PortMap() {
    // paths_ is indexed by the port number itself, so element 0 is never used.
    for (int port = kFirstPort; port <= kLastPort; ++port) paths_[static_cast<std::size_t>(port)] = DefaultDevicePath(port);
}

PortMap::PortMap(const Profile& profile) : PortMap() {
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        const auto value = profile.GetString("Ports", PortName(port));
        // A missing key keeps the default; an empty value removes the port's device.
        if (!value) continue;
        Map(port, value->empty() ? std::nullopt : std::optional<std::string>(*value));
    }
}

std::optional<std::string> PortMap::DevicePath(int port) const {
    if (port < kFirstPort || port > kLastPort) return std::nullopt;
    return paths_[static_cast<std::size_t>(port)];
}

void PortMap::Map(int port, std::optional<std::string> devicePath) {
    if (port < kFirstPort || port > kLastPort) return;
    // An empty path is stored as no device, so DevicePath never returns an empty string.
    if (devicePath && devicePath->empty()) devicePath.reset();
    paths_[static_cast<std::size_t>(port)] = std::move(devicePath);
}

std::optional<std::string> PortMap::DefaultDevicePath(int port) {
#ifdef _WIN32
    // The device namespace reaches every port, COM10 and above too.
    if (port >= kFirstPort && port <= kLastPort) return "\\\\.\\com" + std::to_string(port);
    return std::nullopt;
#else
    // Ports go in blocks of 32, each starting at device number 0: COM1 is /dev/ttyS0, COM33
    // /dev/ttyUSB0, COM65 /dev/ttyACM0.
    if (port >= 1 && port <= 32) return "/dev/ttyS" + std::to_string(port - 1);
    if (port >= 33 && port <= 64) return "/dev/ttyUSB" + std::to_string(port - 33);
    if (port >= 65 && port <= 96) return "/dev/ttyACM" + std::to_string(port - 65);
    return std::nullopt;
#endif
}

}  // namespace velk
