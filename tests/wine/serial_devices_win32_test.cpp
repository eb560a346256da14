// SPDX-License-Identifier: MIT
// The device list on Windows, in the session's prefix: its COM links (the
// simulated board's and the far ends') are listed in port order, named as the
// port map names them, and a port without a link is not.
#include "device/port_map.h"
#include "device/serial_devices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velk {
namespace {

TEST(SerialDevicesWin32, ThePrefixsComPortsAreListedInPortOrder)
{
    const std::vector<SerialDevice> devices = EnumerateSerialDevices();
    std::vector<int> ports;
    for (const SerialDevice& d : devices) {
        const auto n = PortNumber(d.name);
        ASSERT_TRUE(n.has_value()) << d.name;
        ports.push_back(*n);
        EXPECT_EQ(d.devicePath, PortMap::DefaultDevicePath(*n));
        EXPECT_FALSE(d.accessDenied);
        EXPECT_EQ(d.PreferredPath(), d.devicePath);
    }
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    for (int linked : {VELK_BOARD_PORT, VELK_TEST_PORT, VELK_TEST_PORT_TWO_DIGITS}) {
        SCOPED_TRACE(::testing::Message() << linked << " of " << ::testing::PrintToString(ports));
        EXPECT_NE(std::find(ports.begin(), ports.end(), linked), ports.end());
        const SerialDevice* d = DeviceOfPort(PortMap(), devices, linked);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, PortName(linked));
        EXPECT_EQ(d->driver, "\\Device\\VelkCom" + std::to_string(linked));  // the session names them so
    }
    EXPECT_EQ(DeviceOfPort(PortMap(), devices, 200), nullptr);
    EXPECT_EQ(GroupOfNode(devices.front().devicePath), "");
}

}  // namespace
}  // namespace velk
