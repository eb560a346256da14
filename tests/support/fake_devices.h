// SPDX-License-Identifier: MIT
// A directory laid out like /sys (class/tty, devices/, bus/) and /dev (nodes,
// serial/by-id, serial/by-path) with the links that the kernel and udev make,
// so that enumeration and hot-plug can be tried on devices that are not there.
// A node is a plain file, or a link to a pseudo-terminal when a test wants to
// open it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/serial_devices.h"

namespace velk::test {

struct FakeUsb {
    std::string vendorId = "0403";
    std::string productId = "6001";
    std::string manufacturer = "FTDI";
    std::string product = "FT232R USB UART";
    std::string serial = "A10KQ7XY";
    std::string interfaceNumber = "00";
    std::string port = "1-2";  // position on the bus, as in 1-2 or 1-1.4
    std::string driver = "ftdi_sio";
};

class FakeDeviceTree {
public:
    explicit FakeDeviceTree(std::filesystem::path root) : root_(std::move(root)) {
        namespace fs = std::filesystem;
        fs::remove_all(root_);
        fs::create_directories(sys() / "class" / "tty");
        fs::create_directories(sys() / "devices" / "virtual" / "tty");
        fs::create_directories(dev());
    }
    ~FakeDeviceTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    std::filesystem::path sys() const { return root_ / "sys"; }
    std::filesystem::path dev() const { return root_ / "dev"; }
    DeviceRoots roots() const { return {sys(), dev()}; }

    // A USB serial converter (usb-serial bus: ttyUSBn under the interface).
    void AddUsbSerial(const std::string& name, const FakeUsb& usb, const std::string& nodeTarget = {}) {
        const auto iface = UsbInterface(usb);
        const auto port = iface / name;
        std::filesystem::create_directories(port);
        Driver(port, "usb-serial", usb.driver);
        TtyUnder(port, name, port);
        Node(name, nodeTarget);
    }

    // A CDC ACM device: the tty hangs straight off the interface.
    void AddAcm(const std::string& name, const FakeUsb& usb, const std::string& nodeTarget = {}) {
        const auto iface = UsbInterface(usb);
        TtyUnder(iface, name, iface);
        Node(name, nodeTarget);
    }

    // An 8250 port as the platform driver registers it whether or not a UART
    // answers; type is the sysfs "type" attribute, or none when negative.
    void Add8250(const std::string& name, int type) {
        const auto base = sys() / "devices" / "platform" / "serial8250";
        std::filesystem::create_directories(base);
        Driver(base, "platform", "serial8250");
        const auto port = base / "serial8250:0" / ("serial8250:0." + name.substr(4));
        std::filesystem::create_directories(port);
        Driver(port, "serial-base", "port");
        const auto tty = TtyUnder(port, name, port);
        if (type >= 0) Write(tty / "type", std::to_string(type));
        Node(name, {});
    }

    // An on-chip UART of a platform device.
    void AddPlatform(const std::string& name, const std::string& device, const std::string& driver) {
        const auto dir = sys() / "devices" / "platform" / device;
        std::filesystem::create_directories(dir);
        Driver(dir, "platform", driver);
        TtyUnder(dir, name, dir);
        Node(name, {});
    }

    // A console or terminal with nothing behind it.
    void AddVirtual(const std::string& name) {
        const auto dir = sys() / "devices" / "virtual" / "tty" / name;
        std::filesystem::create_directories(dir);
        std::filesystem::create_directory_symlink(dir, sys() / "class" / "tty" / name);
    }

    // A udev link: kind "by-id" or "by-path", pointing at ../../name as udev makes it.
    std::string AddLink(const std::string& kind, const std::string& link, const std::string& name) {
        const auto dir = dev() / "serial" / kind;
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(std::filesystem::path("../..") / name, dir / link);
        return (dir / link).string();
    }

    // Unplugged: its class entry, node and links go (the device tree stays,
    // which does not matter once class/tty no longer names it).
    void Remove(const std::string& name) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove(sys() / "class" / "tty" / name, ec);
        fs::remove(dev() / name, ec);
        for (const char* kind : {"by-id", "by-path"}) {
            const auto dir = dev() / "serial" / kind;
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                if (fs::read_symlink(it->path(), ec).filename() == name) fs::remove(it->path(), ec);
        }
    }

    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text << '\n';
    }

private:
    std::filesystem::path UsbInterface(const FakeUsb& usb) {
        const auto device = sys() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / usb.port;
        std::filesystem::create_directories(device);
        Write(device / "idVendor", usb.vendorId);
        Write(device / "idProduct", usb.productId);
        if (!usb.manufacturer.empty()) Write(device / "manufacturer", usb.manufacturer);
        if (!usb.product.empty()) Write(device / "product", usb.product);
        if (!usb.serial.empty()) Write(device / "serial", usb.serial);
        const auto iface = device / (usb.port + ":1." + std::to_string(std::stoi(usb.interfaceNumber)));
        std::filesystem::create_directories(iface);
        Write(iface / "bInterfaceNumber", usb.interfaceNumber);
        Driver(iface, "usb", usb.driver);
        return iface;
    }

    void Driver(const std::filesystem::path& dir, const std::string& bus, const std::string& driver) {
        const auto target = sys() / "bus" / bus / "drivers" / driver;
        std::filesystem::create_directories(target);
        std::error_code ec;
        std::filesystem::create_directory_symlink(target, dir / "driver", ec);
    }

    std::filesystem::path TtyUnder(const std::filesystem::path& parent, const std::string& name,
                                   const std::filesystem::path& device) {
        const auto tty = parent / "tty" / name;
        std::filesystem::create_directories(tty);
        std::error_code ec;  // plugged in again: the device tree is still there
        std::filesystem::create_directory_symlink(device, tty / "device", ec);
        std::filesystem::create_directory_symlink(tty, sys() / "class" / "tty" / name);
        return tty;
    }

    void Node(const std::string& name, const std::string& target) {
        const auto node = dev() / name;
        if (!target.empty()) std::filesystem::create_symlink(target, node);
        else Write(node, "");
    }

    std::filesystem::path root_;
};

}  // namespace velk::test
