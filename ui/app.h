// SPDX-License-Identifier: MIT
// The application object: it only starts the main window.
#pragma once

#include "device/serial_devices.h"
#include "platform/window.h"
#include "ui/command_line.h"

namespace velk {

class CSensorApp : public CWinApp {
public:
    // Runs the main window modally; FALSE then ends the program.
    BOOL InitInstance() override;

    // The application's message map: the Help command to OnHelp.
    bool OnCmdMsg(Message& msg) override;

    // Where the main window looks for serial devices: the system's trees, or
    // a fake tree that a test lays out.
    DeviceRoots m_deviceRoots;
    // The port and connection the command line asked for.
    WindowStart m_start;
};

}  // namespace velk
