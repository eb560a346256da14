// SPDX-License-Identifier: MIT
#include "device/device_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "tests/support/fake_devices.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakeDeviceTree;
using test::FakeUsb;

using Clock = std::chrono::steady_clock;

// Waits on the watcher's descriptor, as an event loop would, until Process()
// reports a settled change or the deadline passes. Returns how many changes
// were reported (0 or 1) and how many times the descriptor woke us.
struct Waited {
    int changes = 0;
    int wakeups = 0;
};

Waited WaitForChange(DeviceWatcher& watcher, std::chrono::milliseconds limit, bool stopAtFirst = true) {
    Waited w;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return w;
        pollfd p{watcher.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return w;
        ++w.wakeups;
        if (watcher.Process()) {
            ++w.changes;
            if (stopAtFirst) return w;
        }
    }
}

class DeviceWatchTest : public ::testing::Test {
protected:
    FakeDeviceTree tree{fs::temp_directory_path() /
                        ("velk-watch-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

// Plugging in makes a node, then udev's links; pulling out removes both. Each
// is one change once the events have settled, and the list read then shows it.
TEST_F(DeviceWatchTest, PlugAndUnplugEachGiveOneSettledChange) {
    DeviceWatcher watcher(tree.roots(), 50ms);
    ASSERT_GE(watcher.fd(), 0);
    EXPECT_FALSE(watcher.Process());  // nothing yet

    const auto plugged = Clock::now();
    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");  // serial/ made now
    tree.AddLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    const Waited in = WaitForChange(watcher, 1000ms);
    EXPECT_EQ(in.changes, 1);
    EXPECT_LT(Clock::now() - plugged, 1s);
    auto devices = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].byId.size(), 1u);
    EXPECT_EQ(devices[0].byPath.size(), 1u);
    // The burst of events was one change: nothing more comes.
    EXPECT_EQ(WaitForChange(watcher, 200ms).changes, 0);

    tree.Remove("ttyUSB0");
    fs::remove_all(tree.dev() / "serial");  // udev removes the empty folders
    EXPECT_EQ(WaitForChange(watcher, 1000ms).changes, 1);
    EXPECT_TRUE(EnumerateSerialDevices(tree.roots()).empty());

    // serial/ came back after it was removed: its links are still seen.
    tree.AddAcm("ttyACM0", FakeUsb{});
    EXPECT_EQ(WaitForChange(watcher, 1000ms).changes, 1);
    tree.AddLink("by-id", "usb-Example_Board_8573-if00", "ttyACM0");
    EXPECT_EQ(WaitForChange(watcher, 1000ms).changes, 1);
    devices = EnumerateSerialDevices(tree.roots());
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].byId.size(), 1u);
}

// A link alone (udev rewriting it) and a change of the node's group are
// changes; files in /dev that are no serial device are not.
TEST_F(DeviceWatchTest, SeesLinksAndPermissionsButNotUnrelatedNodes) {
    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    tree.AddLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    DeviceWatcher watcher(tree.roots(), 30ms);

    struct Case {
        const char* what;
        std::function<void()> act;
        int changes;
    } cases[] = {
        {"unrelated node", [&] { FakeDeviceTree::Write(tree.dev() / "sda1", ""); }, 0},
        {"unrelated folder", [&] { fs::create_directories(tree.dev() / "input"); }, 0},
        {"by-id link", [&] { tree.AddLink("by-id", "usb-x-if00-port0", "ttyUSB0"); }, 1},
        {"mode of the node", [&] { fs::permissions(tree.dev() / "ttyUSB0", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write); }, 1},
        {"by-path link removed", [&] { fs::remove(tree.dev() / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(WaitForChange(watcher, 300ms, false).changes, c.changes);
    }
}

// The descriptor stays quiet while nothing happens: no timer ticks behind it.
TEST_F(DeviceWatchTest, QuietWhenNothingHappens) {
    DeviceWatcher watcher(tree.roots(), 20ms);
    const Waited w = WaitForChange(watcher, 300ms, false);
    EXPECT_EQ(w.wakeups, 0);
    EXPECT_EQ(w.changes, 0);
}

// Changes pile up while nobody looks: one Process() later reports them once.
TEST_F(DeviceWatchTest, ChangesWhileNobodyLooksAreReportedOnce) {
    DeviceWatcher watcher(tree.roots(), 20ms);
    tree.AddAcm("ttyACM0", FakeUsb{});
    FakeUsb other;
    other.port = "1-5";
    tree.AddAcm("ttyACM1", other);
    const Waited w = WaitForChange(watcher, 300ms, false);
    EXPECT_EQ(w.changes, 1);
    EXPECT_EQ(EnumerateSerialDevices(tree.roots()).size(), 2u);
}

TEST(DeviceWatchSetup, AMissingTreeIsQuietAndUdevIsForTheRealSystemOnly) {
    DeviceWatcher watcher({"/nonexistent-sys", "/nonexistent-dev"}, 20ms);
    EXPECT_FALSE(watcher.Process());
    EXPECT_FALSE(watcher.UsesUdev());
}

}  // namespace
}  // namespace velk
