// SPDX-License-Identifier: MIT
// The [Ports] section of a profile as a user may write it: every port maps to
// a device path that is not empty, or to none.
#include "device/port_map.h"
#include "settings/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velk::Profile profile = velk::Profile::FromText(text);
    const velk::PortMap map(profile);
    for (int port = velk::kFirstPort - 1; port <= velk::kLastPort + 1; ++port) {
        const auto path = map.DevicePath(port);
        if (path && path->empty()) std::abort();
        if ((port < velk::kFirstPort || port > velk::kLastPort) && path) std::abort();
        // What the profile says wins; without an entry the default stands.
        const auto entry = profile.GetString("Ports", "COM" + std::to_string(port));
        if (port >= velk::kFirstPort && port <= velk::kLastPort) {
            const auto expected = entry ? (entry->empty() ? std::nullopt : entry) : velk::PortMap::DefaultDevicePath(port);
            if (path != expected) std::abort();
        }
    }
    return 0;
}
