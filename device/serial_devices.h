// SPDX-License-Identifier: MIT
// The serial devices that are present: found in sysfs, with their stable
// names under /dev/serial and, for USB adapters, the adapter's identity; on
// Windows the COM ports the system names (serial_devices_win32.cpp).
// No Qt; the window and the command line both list devices through this.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class PortMap;

// Where the system's trees are; tests pass a fake tree laid out the same way.
struct DeviceRoots {
    std::filesystem::path sys = "/sys";  // holds class/tty and devices/
    std::filesystem::path dev = "/dev";  // holds the nodes and serial/by-id, serial/by-path
};

// What the USB device and interface behind a tty tell about themselves,
// as sysfs gives it (ids in four lower-case hex digits). Any may be empty.
struct UsbIdentity {
    std::string vendorId;
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string interfaceNumber;  // bInterfaceNumber, "00"
    std::string interfaceName;    // the interface's own string, rarely set
};

struct SerialDevice {
    std::string name;        // kernel name, "ttyUSB0"
    std::string devicePath;  // node under the dev root, "/dev/ttyUSB0"
    std::string realPath;    // the node with every link resolved (empty when it is missing)
    std::string driver;      // closest driver up the chain, "ftdi_sio", "cdc_acm"
    // The system's own name for the device, where it keeps one (Windows: the
    // device manager's, "USB Serial Port (COM3)"); empty on Linux.
    std::string description;
    std::vector<std::string> byId;    // links under serial/by-id that resolve to the node, sorted
    std::vector<std::string> byPath;  // the same under serial/by-path
    std::optional<UsbIdentity> usb;

    // The node exists and this process may not open it for reading and writing.
    bool accessDenied = false;
    // Name of the group that owns the node (its number when unnamed); empty
    // when the node is missing.
    std::string group;
    // The group's permission bits let it read and write the node: joining the
    // group opens it (unless the group is root's).
    bool groupMayOpen = true;

    // The name to keep in a mapping: a by-id link when there is one (it stays
    // when the adapter moves to another socket), else by-path, else the node.
    const std::string& PreferredPath() const;

    // What a USB adapter says of itself: "0403:6001 FTDI FT232R USB UART,
    // serial A1B2, interface 00"; empty for a device that is not USB.
    std::string UsbText() const;

    // One line for a person: "ttyUSB0 (/dev/serial/by-id/...) 0403:6001 FTDI
    // FT232R USB UART, serial A1B2, interface 00", or the driver for a port
    // that is not USB.
    std::string Describe() const;

    // True when path names this device: the node, one of its links, or any
    // path that resolves to the same node.
    bool Matches(const std::string& path) const;
};

// What to tell a user who may not open the device: the group to join, or,
// where joining would not help or would hand out root's group, a udev rule.
std::string AccessAdvice(const SerialDevice& device);
// The same advice after "No permission to open PATH: " for a node owned by
// `group` ("" when unknown).
std::string PermissionAdvice(const std::string& path, const std::string& group, bool groupMayOpen);

// Name of the group that owns the node at `path`; "" when the node is
// missing or its group has no name, and always on Windows, whose ports have
// no owning group.
std::string GroupOfNode(const std::string& path);

// The path with every link resolved; empty when it does not exist.
std::filesystem::path ResolvedPath(const std::filesystem::path& p);

// The serial devices present, in natural order of their names (ttyACM0,
// ttyS0, ttyUSB2, ttyUSB10). Entries of class/tty without a device behind
// them, or under devices/virtual (consoles, pseudo-terminals), are skipped;
// so is an 8250 placeholder whose port type is unknown. Never opens a node,
// except to ask an 8250 port its type when sysfs does not tell it.
std::vector<SerialDevice> EnumerateSerialDevices(const DeviceRoots& roots = {});

// The device among those that path names (see SerialDevice::Matches), or null.
const SerialDevice* FindDevice(const std::vector<SerialDevice>& devices, const std::string& path);

// The present device that COMn's mapping reaches, or null.
const SerialDevice* DeviceOfPort(const PortMap& map, const std::vector<SerialDevice>& devices, int port);

// The present devices that no COMn reaches, in the order of devices.
std::vector<const SerialDevice*> UnmappedDevices(const PortMap& map, const std::vector<SerialDevice>& devices);

// How a device path typed by the operator begins: "/" here, "\\.\" (the
// device namespace) on Windows.
extern const char* const kTypedDevicePathStart;

// Why a typed path cannot name a port's device.
enum class TypedPathFault { None, WrongStart, Missing, NotTerminal };
// The path must be there and be a terminal (on Windows: a device the system
// names). Never raises a port's modem lines when the system can tell without
// opening it.
TypedPathFault CheckTypedDevicePath(const std::string& path, const DeviceRoots& roots = {});

}  // namespace velk
