// SPDX-License-Identifier: MIT
#include "platform/remembered_port.h"

#include "platform/profile.h"

namespace velk {

// The string stored under section "Device", key "Port", in the profile at that path, as
// Profile::GetString returns it.
std::optional<std::string> RememberedPort(const std::filesystem::path& profilePath) {
    return Profile(profilePath).GetString("Device", "Port");
}

// The same, read from kWindowProgram's profile.
std::optional<std::string> RememberedPort() { return RememberedPort(ProfilePath(kWindowProgram)); }

}  // namespace velk
