// SPDX-License-Identifier: MIT
// The port chosen in the window when it last closed, which the command line
// takes when it is given none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The window's program, whose profile keeps the choice.
inline constexpr std::string_view kWindowProgram = "velk";

// [Device] Port of the profile, as the window stored it: nullopt when no
// choice is stored (the window then starts on COM1; the command line
// detects), the empty text when the window closed with nothing chosen.
std::optional<std::string> RememberedPort(const std::filesystem::path& profilePath);

// The same for the window's own profile (on Windows VELK.INI in the Windows
// directory, on Linux velk.INI in the user's configuration directory).
std::optional<std::string> RememberedPort();

}  // namespace velk
