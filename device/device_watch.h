// SPDX-License-Identifier: MIT
// Tells when serial devices come or go, through one file descriptor that an
// event loop watches (a QSocketNotifier in the window, poll() elsewhere).
// Sources: a udev monitor on subsystem tty when the program is built with
// libudev (its events come after the rules have made the links), and always
// inotify on the dev root, serial/, serial/by-id and serial/by-path, which
// also works where no udev events arrive (no udevd, containers). Events are
// let settle briefly, so that one plug (node, links, permissions) gives one
// change. No polling: the descriptor is quiet until something happens.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "device/serial_devices.h"

namespace velk {

class DeviceWatcher {
public:
    static constexpr std::chrono::milliseconds kDefaultSettle{150};

    explicit DeviceWatcher(const DeviceRoots& roots = {}, std::chrono::milliseconds settle = kDefaultSettle);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // Readable whenever Process() has work; -1 when the watcher could not be
    // set up (then nothing is ever reported).
    int fd() const;

    // Takes what is waiting without blocking. True once a change has settled:
    // the caller enumerates again.
    bool Process();

    // Whether udev events are listened to besides inotify.
    bool UsesUdev() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
