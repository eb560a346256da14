// SPDX-License-Identifier: MIT
// Port number (COM1 to COM255) to device path.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

class Profile;

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 255;

// "COMn": how a port number is named to the operator, in the profile and on
// the command line.
std::string PortName(int port);
// And back: "COMn" in any letter case, n from 1 to 255 without leading zeros.
std::optional<int> PortNumber(std::string_view name);
// "COM" and digits, whatever the number: meant as a port even when it is
// none, so that it is not taken for a device path.
bool LooksLikePortName(std::string_view name);
// What to tell whoever names a port that is none.
inline constexpr const char* kPortRangeText = "COM ports run from COM1 to COM255";

class PortMap {
public:
    // Fixed defaults only: COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31,
    // COM65-96 /dev/ttyACM0-31, COM97-255 no device. They do not shift when
    // adapters come and go. On Windows every COMn is \\.\comn.
    PortMap();

    // Defaults overridden by the profile's [Ports] section: key "COMn" (any
    // letter case), value a device path; an empty value means no device.
    explicit PortMap(const Profile& profile);

    // nullopt: the port has no device (or the number is out of range).
    std::optional<std::string> DevicePath(int port) const;

    void Map(int port, std::optional<std::string> devicePath);

    static std::optional<std::string> DefaultDevicePath(int port);

private:
    std::array<std::optional<std::string>, kLastPort + 1> paths_;
};

}  // namespace velk
