// SPDX-License-Identifier: MIT
// On Windows nothing is watched: a port's arrival reaches a program as a
// window message (WM_DEVICECHANGE), not on a descriptor, so the watcher has
// none and reports no change. The device list is the one read at start.
#include "device/device_watch.h"

namespace velk {

struct DeviceWatcher::Impl {};

DeviceWatcher::DeviceWatcher(const DeviceRoots& /*roots*/, std::chrono::milliseconds /*settle*/) {}

DeviceWatcher::~DeviceWatcher() = default;

int DeviceWatcher::fd() const { return -1; }

bool DeviceWatcher::Process() { return false; }

bool DeviceWatcher::UsesUdev() const { return false; }

}  // namespace velk
