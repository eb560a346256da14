// SPDX-License-Identifier: MIT
#include "device/serial_devices.h"

#include "device/port_map.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/fake_devices.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::FakeDeviceTree;
using test::FakeUsb;

// The path holds the process id and the test name, so concurrent runs and separate tests never
// share a fake tree.
fs::path TempRoot(const char* name) { return fs::temp_directory_path() / ("velk-" + std::to_string(::getpid()) + "-" + name); }

// Keeps the order that enumeration returned, so comparing the result checks the sort as well as
// the membership.
std::vector<std::string> Names(const std::vector<SerialDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices) names.push_back(d.name);
    return names;
}

class SerialDevicesTest : public ::testing::Test {
protected:
    // Each test builds its own tree under a root named after the running test.
    FakeDeviceTree tree{TempRoot(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// What counts as a serial device: a tty with hardware behind it.
TEST_F(SerialDevicesTest, ListsTtysWithHardwareInNaturalOrder) {
    // A second adapter on another USB port with its own serial, so the two ttyUSB entries are
    // distinct devices.
    FakeUsb second;
    second.port = "1-3";
    second.serial = "B2";
    tree.AddUsbSerial("ttyUSB10", second);
    tree.AddUsbSerial("ttyUSB2", FakeUsb{});
    FakeUsb acm{"2341", "0043", "Example", "Board", "8573", "00", "1-4", "cdc_acm"};
    tree.AddAcm("ttyACM0", acm);
    tree.AddVirtual("tty5");
    tree.AddVirtual("console");
    tree.Add8250("ttyS0", 4);   // 16550A answered
    tree.Add8250("ttyS1", 0);   // placeholder: no UART behind it
    tree.AddPlatform("ttyAMA0", "fe201000.serial", "uart-pl011");
    // A class entry without a device link (as some drivers leave) is no port.
    fs::create_directories(tree.sys() / "devices" / "bare" / "tty" / "ttyX0");
    fs::create_directory_symlink(tree.sys() / "devices" / "bare" / "tty" / "ttyX0", tree.sys() / "class" / "tty" / "ttyX0");

    const auto devices = EnumerateSerialDevices(tree.roots());
    // Numeric suffixes compare as numbers, so ttyUSB2 comes before ttyUSB10. The virtual tty5 and
    // console, the placeholder ttyS1 and the linkless ttyX0 are all left out.
    EXPECT_EQ(Names(devices), (std::vector<std::string>{"ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB2", "ttyUSB10"}));

    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(devices[0].driver, "cdc_acm");
    EXPECT_EQ(devices[1].driver, "uart-pl011");
    EXPECT_FALSE(devices[1].usb.has_value());
    EXPECT_EQ(devices[2].driver, "serial8250");  // past the serial-base "port" device
    EXPECT_FALSE(devices[2].usb.has_value());
    EXPECT_EQ(devices[3].devicePath, (tree.dev() / "ttyUSB2").string());
    // A default FakeUsb is an ftdi_sio adapter.
    EXPECT_EQ(devices[3].driver, "ftdi_sio");
}

TEST_F(SerialDevicesTest, UsbIdentityComesFromTheDeviceAndInterfaceAbove) {
    FakeUsb ftdi;
    tree.AddUsbSerial("ttyUSB0", ftdi);
    // Field order, as the expected identities below show: vendor id, product id, manufacturer,
    // product, serial, interface number, USB port, driver.
    FakeUsb dual{"0403", "6010", "", "Dual RS232", "", "01", "1-1.4", "ftdi_sio"};  // no manufacturer, no serial
    tree.AddUsbSerial("ttyUSB1", dual);
    FakeUsb acm{"2341", "0043", "Example", "Board", "8573", "02", "3-1", "cdc_acm"};
    tree.AddAcm("ttyACM0", acm);

    const auto devices = EnumerateSerialDevices(tree.roots());
    // Sorted by name, the devices come as ttyACM0, ttyUSB0, ttyUSB1; the case indices follow that
    // order.
    ASSERT_EQ(devices.size(), 3u);
    struct Case {
        std::size_t index;
        UsbIdentity want;
    } cases[] = {
        {0, {"2341", "0043", "Example", "Board", "8573", "02", ""}},
        {1, {"0403", "6001", "FTDI", "FT232R USB UART", "A10KQ7XY", "00", ""}},
        {2, {"0403", "6010", "", "Dual RS232", "", "01", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devices[c.index].name);
        ASSERT_TRUE(devices[c.index].usb.has_value());
        const UsbIdentity& got = *devices[c.index].usb;
        EXPECT_EQ(got.vendorId, c.want.vendorId);
        EXPECT_EQ(got.productId, c.want.productId);
        EXPECT_EQ(got.manufacturer, c.want.manufacturer);
        EXPECT_EQ(got.product, c.want.product);
        EXPECT_EQ(got.serial, c.want.serial);
        EXPECT_EQ(got.interfaceNumber, c.want.interfaceNumber);
    }
    // Describe gives the name, vendor:product, manufacturer and product, then the serial and
    // interface. An empty manufacturer or serial is left out entirely, as the second line shows.
    EXPECT_EQ(devices[1].Describe(), "ttyUSB0 0403:6001 FTDI FT232R USB UART, serial A10KQ7XY, interface 00");
    EXPECT_EQ(devices[2].Describe(), "ttyUSB1 0403:6010 Dual RS232, interface 01");
}

TEST_F(SerialDevicesTest, StableNamesMatchedByWhereTheyLead) {
    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    FakeUsb other;
    other.port = "1-3";
    tree.AddUsbSerial("ttyUSB1", other);
    const std::string id0 = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    const std::string path0 = tree.AddLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    const std::string path1 = tree.AddLink("by-path", "pci-0000:00:14.0-usb-0:3:1.0-port0", "ttyUSB1");
    // This link points at a node that does not exist, so it is attached to no device.
    tree.AddLink("by-id", "usb-gone-if00-port0", "ttyUSB7");  // dangling: its device left
    // An absolute link written by hand reaches the same node.
    fs::create_symlink(tree.dev() / "ttyUSB0", tree.dev() / "serial" / "by-id" / "a-hand-made-link");

    const auto devices = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(devices.size(), 2u);
    // Every by-id link that leads to the node is listed. The hand-made link is expected first,
    // ahead of the udev one, and PreferredPath picks that first entry.
    EXPECT_EQ(devices[0].byId, (std::vector<std::string>{(tree.dev() / "serial/by-id/a-hand-made-link").string(), id0}));
    EXPECT_EQ(devices[0].byPath, std::vector<std::string>{path0});
    EXPECT_EQ(devices[0].PreferredPath(), (tree.dev() / "serial/by-id/a-hand-made-link").string());
    EXPECT_TRUE(devices[1].byId.empty());
    EXPECT_EQ(devices[1].PreferredPath(), path1);  // by-path when there is no by-id

    // Matching resolves the given path and compares the result with each device's node, so a link,
    // the node itself or a path with ".." all find the same entry.
    EXPECT_EQ(FindDevice(devices, id0), &devices[0]);
    EXPECT_EQ(FindDevice(devices, (tree.dev() / "ttyUSB1").string()), &devices[1]);
    // Any spelling that resolves to the node matches it.
    EXPECT_EQ(FindDevice(devices, (tree.dev() / "serial/../ttyUSB1").string()), &devices[1]);
    // A dangling target and an empty path both find no device.
    EXPECT_EQ(FindDevice(devices, (tree.dev() / "ttyUSB7").string()), nullptr);
    EXPECT_EQ(FindDevice(devices, ""), nullptr);
}

// Which present device each COMn reaches, and which devices no COMn reaches.
TEST_F(SerialDevicesTest, PortsReachDevicesThroughAnyNameOfThem) {
    tree.AddAcm("ttyACM0", FakeUsb{});
    FakeUsb second;
    second.port = "1-3";
    tree.AddUsbSerial("ttyUSB0", second);
    FakeUsb third;
    third.port = "1-5";
    tree.AddUsbSerial("ttyUSB1", third);
    const std::string byId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    const auto devices = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(Names(devices), (std::vector<std::string>{"ttyACM0", "ttyUSB0", "ttyUSB1"}));

    PortMap map;  // the defaults name /dev/tty*, none of which is in the fake tree
    map.Map(3, byId);
    map.Map(7, (tree.dev() / "ttyUSB0").string());  // two ports, one device
    map.Map(9, (tree.dev() / "ttyUSB7").string());
    // Port 3 reaches ttyUSB0 through its by-id link, and port 7 reaches it by the node path. One
    // device may answer to several ports.
    EXPECT_EQ(DeviceOfPort(map, devices, 3), &devices[1]);
    EXPECT_EQ(DeviceOfPort(map, devices, 7), &devices[1]);
    // Port 9 is mapped to a node that is absent, and port 1 keeps its default /dev/ttyS0, which
    // the fake tree lacks.
    EXPECT_EQ(DeviceOfPort(map, devices, 9), nullptr);
    EXPECT_EQ(DeviceOfPort(map, devices, 1), nullptr);
    // The result holds the devices that no port reaches, kept in enumeration order.
    EXPECT_EQ(UnmappedDevices(map, devices), (std::vector<const SerialDevice*>{&devices[0], &devices[2]}));
}

TEST_F(SerialDevicesTest, NoLinksWithoutUdevAndEmptyTreesAreNormal) {
    EXPECT_TRUE(EnumerateSerialDevices(tree.roots()).empty());
    // Missing roots are treated like an empty tree: an empty list, not a failure.
    EXPECT_TRUE(EnumerateSerialDevices({tree.sys() / "missing", tree.dev() / "missing"}).empty());
    tree.AddAcm("ttyACM0", FakeUsb{});
    const auto devices = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].byId.empty());
    EXPECT_TRUE(devices[0].byPath.empty());
    // With no stable links, the preferred path falls back to the device node.
    EXPECT_EQ(devices[0].PreferredPath(), devices[0].devicePath);
}

// An 8250 port whose sysfs says nothing of its type is asked with
// TIOCGSERIAL; a node that is no UART (here a pseudo-terminal) answers no.
TEST_F(SerialDevicesTest, An8250WithoutTypeIsAskedThroughItsNode) {
    // A type of -1 writes no type into sysfs, so enumeration has to ask the node itself.
    tree.Add8250("ttyS3", -1);
    fs::remove(tree.dev() / "ttyS3");
    // Pointing the node at a pseudo-terminal master makes the TIOCGSERIAL query fail, so the port
    // is dropped.
    fs::create_symlink("/dev/ptmx", tree.dev() / "ttyS3");
    EXPECT_TRUE(EnumerateSerialDevices(tree.roots()).empty());
    fs::remove(tree.dev() / "ttyS3");  // no node at all: nothing to ask
    EXPECT_TRUE(EnumerateSerialDevices(tree.roots()).empty());
}

// Runs the enumeration in a child that has dropped root for an unprivileged
// user (with the given supplementary group), and reports accessDenied and the
// group of the first device as "denied:group".
std::string EnumerateAs(const DeviceRoots& roots, gid_t group) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        const gid_t groups[] = {group};
        // The supplementary groups and the gid are set while still root, before setuid gives up
        // the right to change them. Any failure exits with 3, which the parent reports as a failed
        // child.
        if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const auto devices = EnumerateSerialDevices(roots);
        // Only the first device is reported, as "denied:" or "allowed:" followed by its group
        // name; "none" means enumeration found nothing.
        const std::string out = devices.empty() ? "none" : (devices[0].accessDenied ? "denied:" : "allowed:") + devices[0].group;
        if (::write(pipefd[1], out.data(), out.size()) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    std::string out;
    char buf[256];
    // Reads until end of file, which comes once the child exits and its write end is closed.
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal or any nonzero exit, such as 3 or 4, replaces the output with the raw wait status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed " + std::to_string(status);
    return out;
}

TEST_F(SerialDevicesTest, PermissionIsMarkedWithTheOwningGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing users needs root";
    const group* dialout = ::getgrnam("dialout");
    ASSERT_NE(dialout, nullptr) << "Debian has a dialout group";
    const gid_t dialoutGid = dialout->gr_gid;

    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    const fs::path node = tree.dev() / "ttyUSB0";
    // The node becomes root-owned with group dialout and mode 0660: group members may read and
    // write it, and others may not.
    ASSERT_EQ(::chown(node.c_str(), 0, dialoutGid), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0660), 0);

    // A process holding only the unrelated group 12345 is marked denied. Holding dialout lets it
    // open the node.
    EXPECT_EQ(EnumerateAs(tree.roots(), 12345), "denied:dialout");
    EXPECT_EQ(EnumerateAs(tree.roots(), dialoutGid), "allowed:dialout");

    // Root is never marked denied, but the owning group is still reported, and the advice names
    // it.
    const auto asRoot = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(asRoot.size(), 1u);
    EXPECT_FALSE(asRoot[0].accessDenied);
    EXPECT_EQ(asRoot[0].group, "dialout");
    EXPECT_NE(AccessAdvice(asRoot[0]).find("join the group \"dialout\""), std::string::npos);

    // Only its owner may use it: joining the group would not help.
    ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
    const auto ownerOnly = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(ownerOnly.size(), 1u);
    // At mode 0600 the group has no access, so the advice does not offer joining the group and
    // points to a udev rule instead.
    EXPECT_FALSE(ownerOnly[0].groupMayOpen);
    EXPECT_EQ(AccessAdvice(ownerOnly[0]).find("join the group \"dialout\" once"), std::string::npos);
    EXPECT_NE(AccessAdvice(ownerOnly[0]).find("udev rule"), std::string::npos) << AccessAdvice(ownerOnly[0]);
}

}  // namespace
}  // namespace velk
