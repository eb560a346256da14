// SPDX-License-Identifier: MIT
// What of the device list is the same on every system: names, texts and the
// lookups between devices, paths and ports.
#include "device/serial_devices.h"

#include <algorithm>
#include <system_error>

#include "device/port_map.h"

namespace velk {

namespace fs = std::filesystem;

// fs::canonical resolves every link and fails when the path or any link target is missing; passing
// the error code yields an empty path instead of an exception.
fs::path ResolvedPath(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::canonical(p, ec);
    return ec ? fs::path() : r;
}

// Returns a reference to one of this object's own strings, so a caller can compare its address
// with devicePath's to tell whether a link was chosen; byId and byPath are sorted, so front() is
// the first in that order.
const std::string& SerialDevice::PreferredPath() const {
    if (!byId.empty()) return byId.front();
    if (!byPath.empty()) return byPath.front();
    return devicePath;
}

std::string SerialDevice::UsbText() const {
    if (!usb) return {};
    std::string out = usb->vendorId + ":" + usb->productId;
    if (!usb->manufacturer.empty()) out += " " + usb->manufacturer;
    if (!usb->product.empty()) out += " " + usb->product;
    if (!usb->serial.empty()) out += ", serial " + usb->serial;
    if (!usb->interfaceNumber.empty()) out += ", interface " + usb->interfaceNumber;
    return out;
}

std::string SerialDevice::Describe() const {
    std::string out = name;
    // Comparing addresses rather than text tells whether PreferredPath fell back to the node; only
    // then is the parenthesised path left out, e.g. "ttyS0 serial8250".
    if (&PreferredPath() != &devicePath) out += " (" + PreferredPath() + ")";
    if (usb) out += " " + UsbText();
    else if (!description.empty()) out += " " + description;
    else if (!driver.empty()) out += " " + driver;
    return out;
}

bool SerialDevice::Matches(const std::string& path) const {
    if (path.empty()) return false;
    if (path == devicePath) return true;
    if (std::find(byId.begin(), byId.end(), path) != byId.end()) return true;
    if (std::find(byPath.begin(), byPath.end(), path) != byPath.end()) return true;
    // The exact comparisons above need no filesystem access; resolving is tried only when the node
    // itself resolved at enumeration.
    if (realPath.empty()) return false;
    const fs::path r = ResolvedPath(path);
    return !r.empty() && r.string() == realPath;
}

std::string PermissionAdvice(const std::string& path, const std::string& group, bool groupMayOpen) {
    if (group.empty()) return "the user must belong to the group that owns the device, usually \"dialout\".";
    // "0" is root's group when it has no name, since group then holds the number.
    const bool rootsGroup = group == "root" || group == "0";
    // Example: group "dialout" with group read and write bits gives the join advice; group "tty"
    // without them falls through to the udev rule.
    if (groupMayOpen && !rootsGroup)
        return "join the group \"" + group + "\" once (sudo usermod -aG " + group + " $USER), then log in again.";
    // Joining root's group would open far more than a terminal, and joining
    // a group without read and write permission opens nothing.
    const std::string why = rootsGroup ? "it belongs to the group \"root\", which is not for users to join"
                                       : "its group \"" + group + "\" may not read and write it";
    // The rule matches the kernel name, so "/dev/ttyUSB0" gives KERNEL=="ttyUSB0".
    const std::string name = fs::path(path).filename().string();
    return why + ". Ask the administrator for a udev rule that gives it to the group dialout with mode 0660 (in /etc/udev/rules.d/: KERNEL==\"" +
           name + "\", GROUP=\"dialout\", MODE=\"0660\"), then join dialout (sudo usermod -aG dialout $USER) and log in again.";
}

std::string AccessAdvice(const SerialDevice& device) {
    return "No permission to open " + device.devicePath + ": " +
           PermissionAdvice(device.devicePath, device.group, device.groupMayOpen);
}

const SerialDevice* FindDevice(const std::vector<SerialDevice>& devices, const std::string& path) {
    // The first device in the list that matches wins.
    for (const auto& d : devices)
        if (d.Matches(path)) return &d;
    return nullptr;
}

const SerialDevice* DeviceOfPort(const PortMap& map, const std::vector<SerialDevice>& devices, int port) {
    const auto path = map.DevicePath(port);
    return path ? FindDevice(devices, *path) : nullptr;
}

std::vector<const SerialDevice*> UnmappedDevices(const PortMap& map, const std::vector<SerialDevice>& devices) {
    std::vector<bool> reached(devices.size(), false);
    for (int port = kFirstPort; port <= kLastPort; ++port)
        if (const SerialDevice* d = DeviceOfPort(map, devices, port)) reached[static_cast<std::size_t>(d - devices.data())] = true;
    std::vector<const SerialDevice*> out;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (!reached[i]) out.push_back(&devices[i]);
    return out;
}

}  // namespace velk
