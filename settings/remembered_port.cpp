// SPDX-License-Identifier: MIT
#include "settings/remembered_port.h"

#include "settings/profile.h"

namespace velk {

// Builds a new Profile from the path on every call and returns whatever GetString yields for that
// key.
std::optional<std::string> RememberedPort(const std::filesystem::path& profilePath) {
    return Profile(profilePath).GetString("Device", "Port");
}

std::optional<std::string> RememberedPort() { return RememberedPort(ProfilePath(kWindowProgram)); }

}  // namespace velk
