// SPDX-License-Identifier: MIT
// velk's command line, answered before any window (or display) is needed.
#pragma once

#include <optional>
#include <ostream>

namespace velk {

// --help and --version answer and end the program (0); any other argument is
// an error (usage on `err`, 2). nullopt: start the window.
std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

// Whether the window system that Qt would use can be reached: a Wayland socket
// named by WAYLAND_DISPLAY, an X server named by DISPLAY; true for platforms
// that need no display (QT_QPA_PLATFORM=offscreen, ...).
bool DisplayReachable();

inline constexpr const char* kNoDisplayMessage =
    "velk: no display: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a display that can be reached\n";

}  // namespace velk
