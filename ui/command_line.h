// SPDX-License-Identifier: MIT
// velk's command line, answered before any window (or display) is needed.
#pragma once

#include <optional>
#include <ostream>

namespace velk {

// What the command line asks of the window at start-up.
struct WindowStart {
    int port = 0;          // --port: chosen instead of the remembered port; 0: none given
    bool connect = false;  // --connect: connect as 接続 does once the window is shown
};

// --help and --version answer and end the program (0); --port and --connect
// go into `start` (a device path as the COMn that the profile of the program
// named by argv[0] maps to it); anything else is an error (usage on `err`,
// 2). nullopt: start the window.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err,
                                     WindowStart* start = nullptr);

// Whether the window system that Qt would use can be reached: a Wayland socket
// named by WAYLAND_DISPLAY, an X server named by DISPLAY; true for platforms
// that need no display (QT_QPA_PLATFORM=offscreen, ...).
bool DisplayReachable();

inline constexpr const char* kNoDisplayMessage =
    "velk: no display: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a display that can be reached\n";

}  // namespace velk
