// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include <filesystem>
#include <string>

#include "device/port_map.h"
#include "res/version.h"
#include "settings/profile.h"

namespace velk {

namespace {

// Printed on `out` for --help, and on `err` after any refused argument.
constexpr const char kUsage[] =
    "Usage: velk [--port COMn|PATH] [--connect]\n"
    "       velk --help | --version\n"
    "Evaluates a four-channel colour sensor (red, green, blue, clear) on a board\n"
    "attached to a serial port. On Linux the window needs a display (DISPLAY\n"
    "or WAYLAND_DISPLAY).\n"
    "\n"
    "  --port COMn|PATH  start with this port chosen instead of the remembered\n"
    "                    one; a device path must be one that the profile's\n"
    "                    [Ports] (or the fixed defaults) map a COMn to\n"
    "  --connect         connect once the window is shown, as 通信開始 does\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Example, one window for each of two boards:\n"
    "  velk --port COM33 --connect & velk --port /dev/ttyUSB1 --connect &\n";

// The COMn that the map sends to `path`: the same path, else the same device
// once links are followed (a stable name for a ttyUSBn); 0 when none does.
int MappedPort(const PortMap& map, const std::string& path)
{
    // The device is resolved once with symlinks followed; if this fails, only an exact text match
    // can find a port.
    std::error_code ec;
    const auto device = std::filesystem::weakly_canonical(path, ec);
    for (int port = kFirstPort; port <= kLastPort; ++port)
        if (map.DevicePath(port) == path) return port;
    if (ec) return 0;
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        const auto mapped = map.DevicePath(port);
        // ec is set again by each call, so a mapped entry that cannot be resolved is skipped
        // rather than ending the search. If COM33 maps to a by-id link that points to
        // /dev/ttyUSB1, giving /dev/ttyUSB1 yields 33.
        if (mapped && std::filesystem::weakly_canonical(*mapped, ec) == device && !ec) return port;
    }
    return 0;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, WindowStart* start)
{
    // With no arguments, the window starts with its defaults, and `start` is left untouched.
    if (argc <= 1) return std::nullopt;
    const std::string first = argv[1];
    // --help and --version count only as the sole argument; "--help --connect" is refused as
    // unrecognised.
    if (argc == 2 && (first == "--help" || first == "-h")) {
        out << kUsage;
        return 0;
    }
    if (argc == 2 && first == "--version") {
        out << "velk " << kVersionRecord.fileVersion << "\n";
        return 0;
    }
    WindowStart given;
    std::string port;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option is accepted once; a repeat falls through to the error, as does a --port with
        // no value after it or an empty "--port=".
        if (arg == "--connect" && !given.connect) {
            given.connect = true;
        } else if (arg == "--port" && i + 1 < argc && port.empty()) {
            port = argv[++i];
        } else if (arg.rfind("--port=", 0) == 0 && arg.size() > 7 && port.empty()) {
            port = arg.substr(7);
        } else {
            err << "velk: unrecognised argument '" << arg << "'\n" << kUsage;
            return 2;
        }
    }
    if (!port.empty()) {
        // A COMn within range gives its number; anything else gives 0 and is tried next as a path.
        given.port = PortNumber(port).value_or(0);
        // Text shaped like a port name but out of range is refused here instead of being looked up
        // as a path.
        if (given.port == 0 && LooksLikePortName(port)) {
            err << "velk: " << port << " is not a port: " << kPortRangeText << "\n";
            return 2;
        }
        // A path reaches the window as its COMn: the port selector, the
        // remembered port and the port map window speak only of those.
        const std::string program = std::filesystem::path(argv[0]).stem().string();
        if (given.port == 0) given.port = MappedPort(PortMap(Profile(ProfilePath(program))), port);
        if (given.port == 0) {
            err << "velk: " << port << " is not a port of the port map: give its COMn, or map a COMn to it in the\n"
                << "[Ports] section of " << ProfilePath(program).string() << " (COM97=" << port << ", say)\n";
            return 2;
        }
    }
    // `start` is written only when every argument was accepted; a null `start` only checks the
    // arguments.
    if (start != nullptr) *start = given;
    return std::nullopt;
}

}  // namespace velk
